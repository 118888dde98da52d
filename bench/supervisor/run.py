#!/usr/bin/python3
"""How fast the shell notices a backend that has come up, and what its supervision costs.

Run through tools/bench-supervisor.sh, which gives this script a private X server and a private
network namespace (port 8000 is then ours alone).

1. Readiness latency. The shell is started again and again with a demo backend that waits
   before it listens. The backend prints "demo-backend: listening on ..." once its socket
   accepts connections, one line per request, and reaches this script through the shell's
   standard output (the shell passes its own on to the backend); each line is stamped as it
   arrives. The latency runs from the "listening" line to "demo-backend: GET /", the window's
   request for the backend's page, and is split at the first health request after the
   "listening" line (the probe that succeeded): the first part is the supervisor's polling,
   which every 300 ms should bound by one poll interval plus one probe; the second is the
   probe's answer, the navigation request and the web view's way to its first request. The
   start delays are spread evenly over one poll interval, so the backend comes up at every
   phase of the polling. They are long enough for the shell to be idle on its loading page by
   then (the warm-up start measures how long that takes; the script checks every start on the
   screen), so that the web view's own start-up is not part of the figure.
2. CPU time. One more start, with a backend that listens after 25 s. The CPU time (utime +
   stime from /proc/<pid>/stat) of the shell, of each of its web engine processes and of the
   backend is read over 10 s of waiting on the loading page, and again over one minute of
   steady monitoring once the backend's page has been requested and a few seconds have passed.
   The health requests the backend logged in that minute are counted as well. Over the same
   minute, per thread of the shell: CPU time in nanoseconds (/proc/<pid>/task/<tid>/schedstat)
   and context switches, each one a wake-up. The supervisor thread is the one found asleep in
   clock_nanosleep; its CPU time divided by the probes is the cost of one monitoring cycle.
"""

import argparse
import http.client
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startup"))

import lines  # noqa: E402  (shared with the start-up benchmark)
import procs  # noqa: E402
import xscreen  # noqa: E402

READY_POLL_INTERVAL_MS = 300
# The warm-up start gives the backend time enough for the loading page on any machine; it
# measures how long the page takes after the backend's start, and the timed starts wait
# half as long again plus a second, so that the shell is idle on its loading page (a few
# seconds on a busy machine) when the backend comes up, without waiting longer than needed.
WARM_UP_START_DELAY_MS = 10000
MIN_START_DELAY_MS = 2000
MAX_START_DELAY_MS = 15000
LOADING_BACKGROUND = 0x1E1E1E
MIN_BACKGROUND_SHARE = 0.25
SCREEN_POLL_SECONDS = 0.02
RUN_TIMEOUT_SECONDS = 40.0
EXIT_TIMEOUT_SECONDS = 10.0
SETTLE_SECONDS = 3.0
# The last start: its backend listens late enough for the CPU time of the waiting shell to be
# read on the loading page first.
STEADY_START_DELAY_MS = 25000
WAITING_SECONDS = 10.0
PROBE_SAMPLES = 20

# /proc/<pid>/comm keeps 15 characters.
PROCESS_LABELS = {
    "WebKitWebProces": "WebKit web process",
    "WebKitNetworkPr": "WebKit network process",
    "corvessa-backen": "demo backend",
}

WAITING_PREFIX = "demo-backend: waiting "
LISTENING_PREFIX = "demo-backend: listening on "
HEALTH_REQUEST = "demo-backend: GET /api/health"
PAGE_REQUEST = "demo-backend: GET /"


class Shell:
    """One running shell with its output watched; closed through its window, or killed with its
    process group if it does not end."""

    def __init__(self, corvessa, workdir, shader_cache, log, start_delay_ms):
        self.base = tempfile.mkdtemp(dir=workdir)
        env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            env[name] = os.path.join(self.base, name.lower())
            os.makedirs(env[name])
        # Kept across runs: without it each start compiles the software renderer's shaders.
        env["MESA_SHADER_CACHE_DIR"] = shader_cache
        # The demo backend's fault switches of the caller's shell would skew the figures.
        for name in [name for name in env if name.startswith("CORVESSA_DEMO_")]:
            del env[name]
        if start_delay_ms:
            env["CORVESSA_DEMO_START_DELAY_MS"] = str(start_delay_ms)
        log.write(f"--- {corvessa}, backend start delay {start_delay_ms} ms\n")
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [corvessa],
            cwd=self.base,
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            start_new_session=True,
        )
        self.lines = lines.LineWatcher(self.process.stdout, log)

    def close(self, screen):
        seen = set(procs.tree(self.process.pid))
        windows = screen.mapped_windows()
        if windows and self.process.poll() is None:
            screen.request_close(windows[0])
        try:
            self.process.wait(EXIT_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            pass
        if not procs.wait_gone(seen, EXIT_TIMEOUT_SECONDS):
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            procs.wait_gone(seen, EXIT_TIMEOUT_SECONDS)
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.lines.join(5)
        shutil.rmtree(self.base, ignore_errors=True)


def shows_loading_page(screen):
    windows = screen.mapped_windows()
    if not windows:
        return False
    shot = screen.shot(windows[0])
    return shot is not None and (
        shot.count(LOADING_BACKGROUND) >= MIN_BACKGROUND_SHARE * shot.width * shot.height
    )


def readiness_run(shell, screen):
    """(listening -> successful probe, probe -> GET /, loading page shown before listening,
    backend start -> loading page shown or None), in seconds, from one start whose backend
    waits before it listens."""
    deadline = shell.started + RUN_TIMEOUT_SECONDS
    loading_at = None
    # Watch the screen only until the loading page is there, so that the polling does not
    # compete with the shell when the backend comes up.
    while loading_at is None and time.monotonic() < deadline:
        if shell.lines.first_starting(LISTENING_PREFIX) is not None:
            break
        if shows_loading_page(screen):
            loading_at = time.monotonic()
        else:
            time.sleep(SCREEN_POLL_SECONDS)
    listening = shell.lines.wait_for_start(LISTENING_PREFIX, deadline - time.monotonic())
    if listening is None:
        raise RuntimeError("the backend never said that it listens")
    requested = shell.lines.wait_for(PAGE_REQUEST, deadline - time.monotonic(), listening)
    if requested is None:
        raise RuntimeError("the window never requested the backend's page")
    probed = shell.lines.first(HEALTH_REQUEST, after=listening)
    if probed is None or probed > requested:
        raise RuntimeError("no health request between 'listening' and 'GET /'")
    idle_before = loading_at is not None and loading_at < listening
    backend_started = shell.lines.first_starting(WAITING_PREFIX)
    loading_after = None
    if loading_at is not None and backend_started is not None:
        loading_after = loading_at - backend_started
    return probed - listening, requested - probed, idle_before, loading_after


def percentile(values, share):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * share // 1))  # ceil(n * share), at least 1
    return ordered[int(rank) - 1]


def probe_time(samples):
    """Median time of one health request on a fresh connection, as the shell's probe makes it."""
    times = []
    for _ in range(samples):
        started = time.monotonic()
        connection = http.client.HTTPConnection("127.0.0.1", 8000, timeout=2)
        try:
            connection.request("GET", "/api/health")
            connection.getresponse().read()
        finally:
            connection.close()
        times.append(time.monotonic() - started)
    return statistics.median(times)


def cpu_by_process(shell_pid):
    """{pid: (label, cpu seconds)} for the shell and all its descendants."""
    found = {}
    for pid in procs.tree(shell_pid):
        seconds = procs.cpu_seconds(pid)
        if seconds is not None:
            name = procs.command_name(pid)
            label = "shell" if pid == shell_pid else PROCESS_LABELS.get(name, name)
            found[pid] = (label, seconds)
    return found


def cpu_over(shell, seconds):
    """CPU seconds per process label used during the next `seconds`; (used, start, end)."""
    before = cpu_by_process(shell.process.pid)
    start = time.monotonic()
    time.sleep(seconds)
    after = cpu_by_process(shell.process.pid)
    end = time.monotonic()
    used = {}
    for pid, (label, total) in after.items():
        if pid in before:
            used[label] = used.get(label, 0.0) + total - before[pid][1]
    return used, start, end


def supervisor_thread(pid, samples=5):
    """The supervisor thread of the shell: the one thread found blocked in a sleep at every one
    of a few samples (it spends all but microseconds of each 3 s cycle sleeping), or None."""
    found = None
    for _ in range(samples):
        sleeping = set(procs.sleeping_threads(pid))
        found = sleeping if found is None else found & sleeping
        time.sleep(0.1)
    return found.pop() if found and len(found) == 1 else None


def thread_use(before, after):
    """{tid: (name, CPU ns, wake-ups)} used between two procs.threads() snapshots."""
    return {tid: (name, runtime - before[tid][1], switches - before[tid][2])
            for tid, (name, runtime, switches) in after.items() if tid in before}


def steady_run(shell, screen, minute):
    """CPU time per process label while the shell waits on its loading page for a backend that
    is slow to listen (None if the backend came up too early to tell), then over `minute`
    seconds of monitoring once the backend's page is requested; and the health requests logged
    during that minute."""
    deadline = shell.started + RUN_TIMEOUT_SECONDS
    while not shows_loading_page(screen):
        if time.monotonic() > deadline:
            raise RuntimeError("the loading page was not shown")
        time.sleep(SCREEN_POLL_SECONDS)
    time.sleep(SETTLE_SECONDS)
    waiting, _, end = cpu_over(shell, WAITING_SECONDS)
    listening = shell.lines.first_starting(LISTENING_PREFIX)
    if listening is not None and listening < end:
        waiting = None
    if shell.lines.wait_for(PAGE_REQUEST, deadline + STEADY_START_DELAY_MS / 1000
                            - time.monotonic()) is None:
        raise RuntimeError("the window never requested the backend's page")
    time.sleep(SETTLE_SECONDS)
    supervisor = supervisor_thread(shell.process.pid)
    threads_before = procs.threads(shell.process.pid)
    monitoring, start, end = cpu_over(shell, minute)
    threads = thread_use(threads_before, procs.threads(shell.process.pid))
    probes = sum(
        1 for stamp, line in shell.lines.lines() if line == HEALTH_REQUEST and start <= stamp <= end
    )
    return waiting, monitoring, probes, end - start, threads, supervisor


def print_cpu(title, used, span):
    print(title)
    for label in sorted(used, key=lambda name: (name != "shell", name)):
        seconds = used[label]
        print(f"  {label:24}{seconds * 1000:8.0f} ms  ({100 * seconds / span:.1f} % of one core)")


def print_wakeups(threads, supervisor, probes, span):
    """The supervisor thread's CPU time per monitoring cycle, and the shell's wake-ups."""
    if supervisor in threads and probes:
        runtime = threads[supervisor][1]
        print(f"  supervisor thread: {runtime / probes / 1000:.0f} us of CPU per monitoring "
              f"cycle (sleep, probe, verdict), {threads[supervisor][2]} wake-ups for {probes} "
              "probes")
    else:
        print("  supervisor thread: not found (no single thread of the shell was asleep in "
              "clock_nanosleep)")
    per_minute = 60.0 / span
    total = sum(switches for _, _, switches in threads.values())
    by_name = {}
    for tid, (name, _, switches) in threads.items():
        label = "supervisor" if tid == supervisor else name
        by_name[label] = by_name.get(label, 0) + switches
    busiest = sorted(by_name.items(), key=lambda item: -item[1])[:6]
    print(f"  shell process: {total * per_minute:.0f} wake-ups per minute over {len(threads)} "
          "threads; most: " + ", ".join(f"{name} {count * per_minute:.0f}"
                                        for name, count in busiest if count))


def verdict(value, limit):
    return "within the limit" if value <= limit else "ABOVE the limit"


def fmt_ms(seconds):
    return f"{seconds * 1000:.0f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--corvessa", required=True, help="the shell's executable")
    parser.add_argument("--starts", type=int, default=20, help="starts for the latency")
    parser.add_argument("--minute", type=float, default=60.0,
                        help="seconds of steady monitoring for the CPU time")
    args = parser.parse_args()
    if args.starts < 1:
        sys.exit("--starts must be at least 1")
    corvessa = os.path.abspath(args.corvessa)
    display = os.environ.get("DISPLAY")
    if not display:
        sys.exit("DISPLAY is not set (run through tools/bench-supervisor.sh)")

    workdir = tempfile.mkdtemp(prefix="corvessa-bench-supervisor-")
    log_path = os.path.join(workdir, "shell.log")
    shader_cache = os.path.join(workdir, "mesa-shader-cache")
    os.makedirs(shader_cache)
    print(f"Corvessa: {corvessa}")
    print(f"{args.starts} starts after one untimed warm-up; load average at start: "
          f"{' '.join(f'{v:.2f}' for v in os.getloadavg())}; shell output: {log_path}",
          flush=True)

    waits, navigations, idle = [], [], []
    base_delay = WARM_UP_START_DELAY_MS
    with open(log_path, "w", buffering=1) as log, xscreen.Screen(display) as screen:
        for index in range(args.starts + 1):
            if index == 0:
                delay = WARM_UP_START_DELAY_MS
            else:
                # Spread evenly over one poll interval: the backend comes up at every phase.
                delay = base_delay + round((index - 0.5) * READY_POLL_INTERVAL_MS / args.starts)
            shell = Shell(corvessa, workdir, shader_cache, log, delay)
            try:
                wait, navigation, idle_before, loading_after = readiness_run(shell, screen)
            finally:
                shell.close(screen)
            label = f"#{index}" if index else "warm-up"
            print(f"  {label:7} delay {delay} ms: listening -> probe {fmt_ms(wait)}, probe -> "
                  f"GET / {fmt_ms(navigation)}, total {fmt_ms(wait + navigation)}"
                  f"{'' if idle_before else ' (loading page not yet shown when it listened)'}",
                  flush=True)
            if index == 0:
                if loading_after is None:
                    raise RuntimeError("the warm-up start never showed the loading page")
                base_delay = min(MAX_START_DELAY_MS, max(
                    MIN_START_DELAY_MS, round(loading_after * 1500) + 1000))
                print(f"  loading page {fmt_ms(loading_after)} after the backend's start; "
                      f"timed starts delay the backend by {base_delay} ms and more", flush=True)
            else:
                waits.append(wait)
                navigations.append(navigation)
                idle.append(idle_before)

        print(f"  {WAITING_SECONDS:.0f} s on the loading page, then {args.minute:.0f} s of steady "
              "monitoring ...", flush=True)
        shell = Shell(corvessa, workdir, shader_cache, log, STEADY_START_DELAY_MS)
        try:
            waiting, used, probes, span, threads, supervisor = steady_run(shell, screen,
                                                                          args.minute)
            probe = probe_time(PROBE_SAMPLES)
        finally:
            shell.close(screen)
    shutil.rmtree(shader_cache, ignore_errors=True)

    totals = [w + n for w, n in zip(waits, navigations)]
    limit = READY_POLL_INTERVAL_MS / 1000 + probe
    print(f"load average at the end: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    print()
    print(f"Readiness latency over {len(totals)} starts ('listening' -> window requests /):")
    header = f"  {'':34}{'median':>10}{'p95':>10}{'max':>10}"
    print(header)
    for label, values in (
        ("listening -> successful probe", waits),
        ("successful probe -> GET /", navigations),
        ("listening -> GET / (total)", totals),
    ):
        print(f"  {label:34}{fmt_ms(statistics.median(values)):>10}"
              f"{fmt_ms(percentile(values, 0.95)):>10}{fmt_ms(max(values)):>10}")
    print(f"  limit: one poll interval + one probe = {READY_POLL_INTERVAL_MS} ms + "
          f"{probe * 1000:.1f} ms (median health request from this script) = {fmt_ms(limit)}")
    for label, values in (("polling (listening -> successful probe)", waits),
                          ("total (listening -> GET /)", totals)):
        over = sum(1 for value in values if value > limit)
        print(f"  {label}: median {verdict(statistics.median(values), limit)}, p95 "
              f"{verdict(percentile(values, 0.95), limit)}; {over} of {len(values)} starts "
              "above it")
    if not all(idle):
        print(f"  ({idle.count(False)} starts: the loading page was not yet shown when the "
              "backend came up)")
    print()
    print_cpu(f"CPU time during {span:.0f} s of steady monitoring on the backend's page "
              f"({probes} health probe{'' if probes == 1 else 's'} logged):", used, span)
    print_wakeups(threads, supervisor, probes, span)
    if waiting is None:
        print(f"CPU time on the loading page: not measured (the backend came up within "
              f"{WAITING_SECONDS:.0f} s of it)")
    else:
        print_cpu(f"CPU time during {WAITING_SECONDS:.0f} s of waiting on the loading page "
                  "(spinner animating):", waiting, WAITING_SECONDS)
    print(f"  (resolution {1000 / procs.CLOCK_TICKS:.0f} ms per process; the web process also "
          "runs the demo page's once-a-second clock)")


if __name__ == "__main__":
    main()
