"""Lines of a child's output, each stamped with the monotonic time at which it arrived.

A LineWatcher owns one reader thread per pipe; the thread ends when the pipe's writers have all
closed it. Lines may be read and waited for from any thread.
"""

import threading
import time


class LineWatcher:
    def __init__(self, pipe, echo=None):
        """pipe: a binary file object to read to its end. echo: an open text file that receives
        every line as well (the run's log), or None."""
        self._pipe = pipe
        self._echo = echo
        self._lines = []  # (monotonic seconds, text without the line break)
        self._changed = threading.Condition()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        for raw in iter(self._pipe.readline, b""):
            stamp = time.monotonic()
            text = raw.decode(errors="replace").rstrip("\n")
            if self._echo:
                self._echo.write(f"{stamp:.6f} {text}\n")
            with self._changed:
                self._lines.append((stamp, text))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def lines(self):
        with self._changed:
            return list(self._lines)

    def first(self, text, after=0.0):
        """Arrival time of the first line equal to text that arrived at or after `after`."""
        for stamp, line in self.lines():
            if stamp >= after and line == text:
                return stamp
        return None

    def first_starting(self, prefix, after=0.0):
        for stamp, line in self.lines():
            if stamp >= after and line.startswith(prefix):
                return stamp
        return None

    def wait_for_start(self, prefix, timeout, after=0.0):
        """Wait until a line starting with prefix has arrived; its arrival time, or None."""
        return self._wait(lambda: self.first_starting(prefix, after), timeout)

    def wait_for(self, text, timeout, after=0.0):
        """Wait until a line equal to text has arrived; its arrival time, or None."""
        return self._wait(lambda: self.first(text, after), timeout)

    def _wait(self, find, timeout):
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                stamp = find()
                if stamp is not None:
                    return stamp
                left = deadline - time.monotonic()
                if left <= 0 or not self._thread.is_alive():
                    return find()
                self._changed.wait(left)

    def join(self, timeout):
        self._thread.join(timeout)
