"""Processes as /proc describes them: a program's process tree, its memory and its CPU time.

Plain functions over /proc; a process may end between two reads, which every function treats as
"that process is no longer there".
"""

import os
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    """Fields of /proc/<pid>/stat after the command name (which may hold spaces or brackets),
    numbered so that fields[0] is the state (field 3 in proc(5))."""
    with open(f"/proc/{pid}/stat", "rb") as stat:
        text = stat.read().decode(errors="replace")
    return text[text.rindex(")") + 2 :].split()


def parent_of(pid):
    try:
        return int(_stat_fields(pid)[1])
    except (OSError, ValueError, IndexError):
        return None


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        return _stat_fields(pid)[0] != "Z"
    except (OSError, IndexError):
        return False


def wait_gone(pids, timeout):
    """Waits up to `timeout` seconds until none of `pids` is alive; whether that happened."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not any(alive(pid) for pid in pids):
            return True
        time.sleep(0.05)
    return False


def tree(root):
    """The root process and all its living descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent = parent_of(int(entry))
            if parent is not None:
                children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        if alive(pid):
            found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def memory_kib(pid):
    """(RSS, PSS) of one process in KiB from smaps_rollup, or None if it is gone."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                key, _, rest = line.partition(":")
                if key in ("Rss", "Pss"):
                    values[key] = int(rest.split()[0])
    except (OSError, ValueError):
        return None
    if "Rss" not in values or "Pss" not in values:
        return None
    return values["Rss"], values["Pss"]


def cpu_seconds(pid):
    """utime + stime of the process (all its threads, not its children), or None if gone."""
    try:
        fields = _stat_fields(pid)
        # utime and stime are fields 14 and 15 of proc(5).
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    except (OSError, ValueError, IndexError):
        return None


def footprint(pids):
    """Summed (RSS, PSS) in KiB and the processes counted."""
    rss = pss = counted = 0
    for pid in pids:
        memory = memory_kib(pid)
        if memory:
            rss += memory[0]
            pss += memory[1]
            counted += 1
    return rss, pss, counted
