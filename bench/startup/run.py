#!/usr/bin/python3
"""Start-up time and memory footprint of Corvessa beside Chromium in app mode.

Run through tools/bench-startup.sh, which gives this script a private X server and a private
network namespace (port 8000 is then ours alone).

Like with like: in the two main series the demo backend is started by this script and already
listens when the program under test is executed, so both figures hold the program's own cost
(window, web engine, first request, paint) and nothing of the backend's start. Corvessa always
launches the backend beside its executable, so for that series the shell runs from a copy of
its executable whose backend/corvessa-backend is a stub that exits at once; the shell's first
probe is then answered by the backend that was already listening. (A second demo backend is no
substitute: it shares the port with the first and takes some of its connections.)

Two more Corvessa series use the real demo backend launched by the shell: its ordinary start
(exec to the backend's page, backend start and readiness polling included), and a start with a
backend that is slow to listen, which is the only way to see the loading page: with a backend
that answers at once the page is requested before the web view has painted anything.

Every figure about the screen comes from the X server: the window counts as mapped when the
root window has a viewable child of at least 100 x 100 pixels, and its pixels are read back
from the screen every 10 ms. Each run gets fresh data, cache and configuration folders (and
Chromium a fresh profile). Mesa's shader cache is the one cache kept across the runs of a
session, as it is on a desktop: under Xvfb the web view composites with Mesa's software
renderer, and compiling its shaders anew adds seconds to every start. An untimed warm-up start
of each series fills it and the page cache.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import lines
import procs
import xscreen

LOADING_BACKGROUND = 0x1E1E1E
LOADING_TEXT = 0xE6E6E6
DEMO_BACKGROUND = 0xF4F5F7
DEMO_CARD = 0xFFFFFF
# The demo page's card is 40rem wide and a few lines high: tens of thousands of white pixels.
MIN_CARD_PIXELS = 20000
# The share of the window that must show a page's background colour to count as that page.
MIN_BACKGROUND_SHARE = 0.25
POLL_SECONDS = 0.01
SHOW_TIMEOUT_SECONDS = 40.0
BACKEND_LISTEN_TIMEOUT_SECONDS = 10.0
EXIT_TIMEOUT_SECONDS = 10.0
# Longer than any start of the shell, so that the loading page stays until the run ends.
SLOW_BACKEND_DELAY_MS = 60000
# Chromium's window opens at a size of its own choosing; it is given Corvessa's, so that both
# paint the same number of pixels.
WINDOW_SIZE = (1280, 800)
BACKEND_COMMAND_NAME = "corvessa-backen"  # /proc/<pid>/comm keeps 15 characters

LISTENING_PREFIX = "demo-backend: listening on "
PAGE_REQUEST = "demo-backend: GET /"

CHROMIUM_WRAPPER = "/usr/bin/chromium"
CHROMIUM_BINARY = "/usr/lib/chromium/chromium"

# program, how the backend comes up, what ends the run
SERIES = (
    ("corvessa", "ready", "page"),
    ("chromium", "ready", "page"),
    ("corvessa", "own", "page"),
    ("corvessa", "slow", "loading"),
)
# With --baseline: another build of the shell, run like the first series, for a before/after.
BASELINE_SERIES = ("baseline", "ready", "page")


def chromium_argv(profile):
    return [
        CHROMIUM_WRAPPER,
        "--app=http://127.0.0.1:8000",
        f"--user-data-dir={profile}",
        "--no-first-run",
        "--no-sandbox",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-gpu",
        f"--window-size={WINDOW_SIZE[0]},{WINDOW_SIZE[1]}",
    ]


class Run:
    """The figures of one start of one program; times in seconds from exec, None if not seen."""

    def __init__(self):
        self.mapped = self.first_paint = self.loading = self.page = self.requested = None
        self.rss_kib = self.pss_kib = self.processes = None
        self.cpu = None  # CPU seconds of the processes from exec until the page was shown
        # {role: (summed value, processes)}: PSS and USS in KiB and CPU seconds when the page is
        # shown
        self.pss_roles = self.uss_roles = self.cpu_roles = None
        self.later = None  # (rss, pss, processes, cpu seconds over the wait) after the long wait
        self.later_roles = None  # ({role: PSS}, {role: CPU seconds over the wait}, {role: USS})
        self.window = None


class Session:
    """What all runs share: the executables, the X screen, the scratch folder and the log."""

    def __init__(self, args, screen, workdir, log):
        self.args, self.screen, self.workdir, self.log = args, screen, workdir, log
        self.shader_cache = os.path.join(workdir, "mesa-shader-cache")
        os.makedirs(self.shader_cache)
        # The shell with a stub for a backend, for the runs whose backend is already listening.
        self.stubbed_corvessa = with_stub_backend(args.corvessa, workdir, "shell")
        self.stubbed_baseline = None
        if args.baseline:
            self.stubbed_baseline = with_stub_backend(args.baseline, workdir, "baseline")

    def environment(self, base, mode):
        """The inherited environment with private data, cache and configuration folders."""
        env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            path = os.path.join(base, name.lower())
            os.makedirs(path)
            env[name] = path
        env["MESA_SHADER_CACHE_DIR"] = self.shader_cache
        # The demo backend's fault switches of the caller's shell would skew the figures.
        for name in [name for name in env if name.startswith("CORVESSA_DEMO_")]:
            del env[name]
        if mode == "slow":
            env["CORVESSA_DEMO_START_DELAY_MS"] = str(SLOW_BACKEND_DELAY_MS)
        return env


def with_stub_backend(executable, workdir, name):
    """A copy of the shell's executable beside a backend/corvessa-backend that exits at once."""
    app = os.path.join(workdir, f"{name}-with-stub-backend")
    os.makedirs(os.path.join(app, "backend"))
    copy = os.path.join(app, "corvessa")
    shutil.copy2(executable, copy)
    stub = os.path.join(app, "backend", "corvessa-backend")
    with open(stub, "w") as script:
        script.write("#!/bin/sh\n# Stands in for the backend: the real one already listens.\n"
                     "exit 0\n")
    os.chmod(stub, 0o755)
    return copy


def start_backend(backend, workdir, env, log):
    """The demo backend, once it says it listens; (process, watcher)."""
    process = subprocess.Popen(
        [backend],
        cwd=workdir,
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
    )
    watcher = lines.LineWatcher(process.stdout, log)
    if watcher.wait_for_start(LISTENING_PREFIX, BACKEND_LISTEN_TIMEOUT_SECONDS) is None:
        stop_process(process)
        raise RuntimeError("the demo backend did not start listening (is port 8000 taken?)")
    return process, watcher


def stop_process(process):
    if process.poll() is None:
        process.kill()
    process.wait()


def stop_program(screen, process, window, seen):
    """Close the window as a window manager would, then make sure that the program and every
    process it started are gone (SIGKILL to its own process group if they linger)."""
    seen = set(seen) | set(procs.tree(process.pid))
    if window is not None and process.poll() is None:
        screen.request_close(window)
    try:
        process.wait(EXIT_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        pass
    if not procs.wait_gone(seen, EXIT_TIMEOUT_SECONDS):
        # The program was started in a session of its own: its process group id is its pid.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        procs.wait_gone(seen, EXIT_TIMEOUT_SECONDS)
    if process.poll() is None:
        process.kill()
    process.wait()
    # What the program started and left behind when it died (a backend the shell launched) has
    # left its tree but not its process group.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def measured_pids(root):
    """The program and all its descendants except the demo backend."""
    return [pid for pid in procs.tree(root) if procs.command_name(pid) != BACKEND_COMMAND_NAME]


def shows_demo_page(shot):
    area = shot.width * shot.height
    return (
        shot.count(DEMO_BACKGROUND) >= MIN_BACKGROUND_SHARE * area
        and shot.count(DEMO_CARD) >= MIN_CARD_PIXELS
    )


def shows_loading_page(shot):
    # Its row (spinner, gap, "Starting…") is centred, so the word lies right of the centre; the
    # window's own placeholder, the same background with a ring at the centre, has nothing there.
    # Checked at every poll of the screen: the cheap whole-shot count first.
    return (shot.count(LOADING_BACKGROUND) >= MIN_BACKGROUND_SHARE * shot.width * shot.height
            and shot.count_in(LOADING_TEXT, shot.width // 2 + 20, shot.height // 2 - 60,
                              180, 120) > 0)


def watch_start(screen, process, started, until):
    """Poll the screen until the program shows the demo page (until="page") or the loading
    page (until="loading"); fills a Run."""
    run = Run()
    deadline = started + SHOW_TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"the program ended during start-up (status {process.returncode})")
        windows = screen.mapped_windows()
        now = time.monotonic()
        if windows:
            run.window = windows[0]
            if run.mapped is None:
                run.mapped = now - started
            shot = screen.shot(run.window)
            if shot is not None:
                if run.first_paint is None and not shot.is_flat():
                    run.first_paint = now - started
                if run.loading is None and shows_loading_page(shot):
                    run.loading = now - started
                    if until == "loading":
                        return run
                if shows_demo_page(shot):
                    run.page = now - started
                    if until == "page":
                        return run
        time.sleep(POLL_SECONDS)
    raise RuntimeError(f"the {until} page was not shown within {SHOW_TIMEOUT_SECONDS:.0f} s")


def one_run(session, program, mode, until, long_wait):
    """One start of `program` ("corvessa" or "chromium"). mode "ready": the demo backend is
    started first and listens before the program is executed; "own": the shell launches the
    demo backend; "slow": the same with a backend that waits a minute before it listens.
    long_wait: seconds to stay on the page before memory and CPU time are read again."""
    args, log = session.args, session.log
    base = tempfile.mkdtemp(dir=session.workdir)
    env = session.environment(base, mode)
    backend = backend_lines = None
    if mode == "ready":
        backend, backend_lines = start_backend(args.backend, base, env, log)
    if program == "chromium":
        argv = chromium_argv(os.path.join(base, "profile"))
    elif program == "baseline":
        argv = [session.stubbed_baseline]
    elif mode == "ready":
        argv = [session.stubbed_corvessa]
    else:
        argv = [args.corvessa]
    log.write(f"--- {program} ({mode}): {' '.join(argv)}\n")
    started = time.monotonic()
    process = subprocess.Popen(
        argv,
        cwd=base,
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        start_new_session=True,
    )
    program_lines = lines.LineWatcher(process.stdout, log)
    seen = []
    run = None
    try:
        run = watch_start(session.screen, process, started, until)
        pids = measured_pids(process.pid)
        seen = pids
        run.rss_kib, run.pss_kib, run.processes = procs.footprint(pids)
        run.pss_roles = procs.by_role(pids, process.pid, procs.pss_kib)
        run.uss_roles = procs.by_role(pids, process.pid, procs.uss_kib)
        run.cpu_roles = procs.by_role(pids, process.pid, procs.cpu_seconds)
        run.cpu = sum(total for total, _ in run.cpu_roles.values())
        request_lines = backend_lines if backend_lines else program_lines
        requested = request_lines.first(PAGE_REQUEST)
        run.requested = None if requested is None else requested - started
        if long_wait:
            cpu_before = {pid: procs.cpu_seconds(pid) or 0.0 for pid in pids}
            time.sleep(long_wait)
            pids = measured_pids(process.pid)
            seen = list(set(seen) | set(pids))
            # A process that started during the wait counts from zero.
            def used_during_wait(pid):
                now = procs.cpu_seconds(pid)
                return None if now is None else now - cpu_before.get(pid, 0.0)

            cpu_used = procs.by_role(pids, process.pid, used_during_wait)
            rss, pss, count = procs.footprint(pids)
            run.later = (rss, pss, count, sum(total for total, _ in cpu_used.values()))
            run.later_roles = (procs.by_role(pids, process.pid, procs.pss_kib), cpu_used,
                               procs.by_role(pids, process.pid, procs.uss_kib))
        return run
    finally:
        stop_program(session.screen, process, run.window if run else None, seen)
        program_lines.join(5)
        if backend:
            stop_process(backend)
            backend_lines.join(5)
        shutil.rmtree(base, ignore_errors=True)


def stripped_size(path):
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, os.path.basename(path))
        subprocess.run(["strip", "-o", copy, path], check=True)
        return os.path.getsize(copy)


def engine_libraries(executable):
    """The web engine's shared libraries that the executable loads (WebKitGTK and its script
    engine), resolved through ldd."""
    output = subprocess.run(["ldd", executable], capture_output=True, text=True).stdout
    found = []
    for line in output.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>" and (
            parts[0].startswith("libwebkit2gtk") or parts[0].startswith("libjavascriptcoregtk")
        ):
            found.append(os.path.realpath(parts[2]))
    return found


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt_ms(seconds):
    return "-" if seconds is None else f"{seconds * 1000:.0f} ms"


def fmt_mib(kib):
    return "-" if kib is None else f"{kib / 1024:.1f} MiB"


def fmt_count(count):
    return "-" if count is None else str(count)


def fmt_s(seconds):
    return "-" if seconds is None else f"{seconds:.2f} s"


def fmt_bytes(size):
    if size is None:
        return "-"
    if size < 1024 * 1024:
        return f"{size / 1024:.0f} KiB"
    return f"{size / (1024 * 1024):.1f} MiB"


def fmt_ratio(ours, theirs):
    if ours is None or theirs is None or theirs == 0:
        return "-"
    ratio = ours / theirs
    return f"{ratio:.2f}" if ratio >= 0.1 else f"{ratio:.2g}"


def print_table(headers, rows):
    widths = [max(len(str(row[i])) for row in [headers, *rows]) for i in range(len(headers))]
    line = "  ".join(
        f"{{:<{widths[0]}}}" if i == 0 else f"{{:>{widths[i]}}}" for i in range(len(headers))
    )
    print(line.format(*headers))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print(line.format(*row))


def describe_run(program, mode, label, run):
    later = ""
    if run.later:
        later = (
            f"; after the wait RSS {fmt_mib(run.later[0])} PSS {fmt_mib(run.later[1])}"
            f" ({run.later[2]} processes), CPU {run.later[3]:.2f} s"
        )
    print(
        f"  {program:8} {mode:5} {label:7}: mapped {fmt_ms(run.mapped)}, first paint"
        f" {fmt_ms(run.first_paint)}, loading page {fmt_ms(run.loading)}, GET /"
        f" {fmt_ms(run.requested)}, backend page {fmt_ms(run.page)}; RSS {fmt_mib(run.rss_kib)}"
        f" PSS {fmt_mib(run.pss_kib)} ({run.processes} processes){later}",
        flush=True,
    )


def build_type(corvessa):
    cache = os.path.join(os.path.dirname(corvessa), "CMakeCache.txt")
    try:
        with open(cache) as text:
            for line in text:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "(none)"
    except OSError:
        pass
    return "unknown"


def waited(runs):
    """The runs that stayed on the page for the long wait (every timed run of a "ready" series
    that did not fail)."""
    return [run for run in runs if run.later]


def table_rows(results, wait, corvessa):
    """The main table: Corvessa beside Chromium, and beside the baseline build if there is one."""
    ours, theirs = results[SERIES[0]], results[SERIES[1]]
    own, slow = results[SERIES[2]], results[SERIES[3]]
    before = results.get(BASELINE_SERIES)
    rows = []

    def add(label, values, fmt, ratio=True):
        """values: (Corvessa, Chromium, baseline)."""
        a, b, c = values
        row = [label, fmt(a), fmt(b), fmt_ratio(a, b) if ratio else "-"]
        if before is not None:
            row += [fmt(c), fmt_ratio(a, c) if ratio else "-"]
        rows.append(tuple(row))

    def medians(values_of):
        return (median([values_of(r) for r in ours]), median([values_of(r) for r in theirs]),
                median([values_of(r) for r in before]) if before else None)

    def later(index):
        return tuple(median([run.later[index] for run in waited(runs)])
                     for runs in (ours, theirs, before or []))

    for label, values_of in (
        ("exec -> window mapped", lambda r: r.mapped),
        ("exec -> first paint (window no longer one flat colour)", lambda r: r.first_paint),
        ("exec -> backend page requested (backend logs GET /)", lambda r: r.requested),
        ("exec -> backend page shown", lambda r: r.page),
    ):
        add(label, medians(values_of), fmt_ms)
    add("exec -> loading page painted (slow backend)",
        (median([r.loading for r in slow]), None, None), fmt_ms, ratio=False)
    add("exec -> backend page shown, shell launches the backend",
        (median([r.page for r in own]), None, None), fmt_ms, ratio=False)
    add("CPU time from exec until the backend page is shown", medians(lambda r: r.cpu), fmt_s)
    add("RSS when the backend page is shown", medians(lambda r: r.rss_kib), fmt_mib)
    add("PSS when the backend page is shown", medians(lambda r: r.pss_kib), fmt_mib)
    add("USS (private memory) when the backend page is shown",
        medians(lambda r: sum(total for total, _ in r.uss_roles.values())), fmt_mib)
    add(f"RSS after {wait:.0f} s on the page", later(0), fmt_mib)
    add(f"PSS after {wait:.0f} s on the page", later(1), fmt_mib)
    add(f"processes counted after {wait:.0f} s", later(2), fmt_count, ratio=False)
    add(f"CPU time of those processes during the {wait:.0f} s", later(3), fmt_s)
    ours_size = stripped_size(corvessa)
    theirs_size = os.path.getsize(CHROMIUM_BINARY)
    add("executable, stripped (Chromium: as shipped)", (ours_size, theirs_size, None), fmt_bytes)
    engine = engine_libraries(corvessa)
    with_engine = ours_size + sum(os.path.getsize(p) for p in engine)
    add("executable + WebKitGTK and JavaScriptCore libraries", (with_engine, theirs_size, None),
        fmt_bytes)
    return rows


def role_rows(runs, wait):
    """Per role of process (summed over the processes of that role): PSS, USS and CPU time from
    exec until the page is shown, then PSS after the wait and CPU time during it (medians over
    the runs)."""
    roles = []
    for run in runs:
        for table in (run.pss_roles, run.uss_roles, run.cpu_roles, *(run.later_roles or ())):
            roles += [name for name in table if name not in roles]

    def value(table, name):
        return table[name][0] if table and name in table else None

    rows = []
    stayed = waited(runs)
    for name in roles:
        count = max(table.get(name, (0, 0))[1] for r in runs
                    for table in (r.pss_roles or {}, *(r.later_roles or ())))
        rows.append((
            f"{name} ({count})",
            fmt_mib(median([value(r.pss_roles, name) for r in runs])),
            fmt_mib(median([value(r.uss_roles, name) for r in runs])),
            fmt_s(median([value(r.cpu_roles, name) for r in runs])),
            fmt_mib(median([value(r.later_roles[0], name) for r in stayed])),
            fmt_s(median([value(r.later_roles[1], name) for r in stayed])),
        ))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--corvessa", required=True, help="the shell's executable")
    parser.add_argument("--backend", required=True, help="the demo backend's executable")
    parser.add_argument("--runs", type=int, default=5, help="timed starts in each series")
    parser.add_argument("--wait", type=float, default=60.0, help="seconds on the page before "
                        "memory is read again, with the CPU time used meanwhile (every timed run "
                        "with a backend that already listens)")
    parser.add_argument("--baseline", help="another build of the shell's executable, run as "
                        "one more series for a before/after comparison")
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")
    # The programs run in folders of their own.
    args.corvessa = os.path.abspath(args.corvessa)
    args.backend = os.path.abspath(args.backend)
    series = SERIES
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
        series = SERIES + (BASELINE_SERIES,)
    display = os.environ.get("DISPLAY")
    if not display:
        sys.exit("DISPLAY is not set (run through tools/bench-startup.sh)")

    workdir = tempfile.mkdtemp(prefix="corvessa-bench-startup-")
    log_path = os.path.join(workdir, "programs.log")
    chromium_version = subprocess.run(
        [CHROMIUM_BINARY, "--version"], capture_output=True, text=True
    ).stdout.strip()
    print(f"Corvessa: {args.corvessa} (build type {build_type(args.corvessa)})")
    if args.baseline:
        print(f"Baseline: {args.baseline}")
    print(f"Chromium: {chromium_version}")
    print(f"{args.runs} timed runs per series after one untimed warm-up; load average at start: "
          f"{' '.join(f'{v:.2f}' for v in os.getloadavg())}; programs' output: {log_path}",
          flush=True)

    results = {one: [] for one in series}
    failures = []
    try:
        with open(log_path, "w", buffering=1) as log, xscreen.Screen(display) as screen:
            session = Session(args, screen, workdir, log)
            for index in range(args.runs + 1):
                # Interleaved, so that a change in the machine's load falls on every series.
                for program, mode, until in series:
                    wait = args.wait if index and mode == "ready" else 0
                    if wait:
                        print(f"  {program}: staying {wait:.0f} s on the page ...", flush=True)
                    label = f"#{index}" if index else "warm-up"
                    try:
                        run = one_run(session, program, mode, until, wait)
                    except RuntimeError as error:
                        # Counted, and left out of the figures; the other runs go on.
                        print(f"  {program:8} {mode:5} {label:7}: FAILED: {error}", flush=True)
                        failures.append(f"{program} {mode} {label}: {error}")
                        continue
                    describe_run(program, mode, label, run)
                    if index:
                        results[(program, mode, until)].append(run)
    finally:
        # Keep only the programs' log.
        for entry in os.listdir(workdir):
            path = os.path.join(workdir, entry)
            if path != log_path:
                shutil.rmtree(path, ignore_errors=True)

    print(f"load average at the end: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    for failure in failures:
        print(f"failed run, left out: {failure}")
    print()
    headers = ["figure", "Corvessa", "Chromium", "ratio"]
    if args.baseline:
        headers += ["baseline", "ratio to baseline"]
    print_table(headers, table_rows(results, args.wait, args.corvessa))
    print()
    print("Times are medians over the timed runs; ratio = Corvessa / Chromium. Memory and CPU sum")
    print("the program and all its descendants except the demo backend; RSS and PSS from")
    print("/proc/<pid>/smaps_rollup (PSS shares pages with every process that maps them, the other")
    print("programs on the machine included; USS counts only the pages of the process's own). The")
    print("backend already listens when the program is executed,")
    print("except in the rows that say otherwise. The figures after the wait are medians over")
    print("the timed runs of that series, each of which stays on the page; the CPU time during")
    print("the wait of each run, in order:")
    for label, one in (("Corvessa", SERIES[0]), ("Chromium", SERIES[1]),
                       ("Baseline", BASELINE_SERIES)):
        if results.get(one):
            each = " ".join(f"{run.later[3]:.2f}" for run in waited(results[one]))
            print(f"  {label}: {each or '-'} s")
    for label, one in (("Corvessa", SERIES[0]), ("Chromium", SERIES[1]),
                       ("Baseline", BASELINE_SERIES)):
        if results.get(one):
            print()
            print(f"{label}, per role of process (how many):")
            print_table(["process", "PSS at page", "USS at page", "CPU exec -> page",
                         f"PSS after {args.wait:.0f} s", f"CPU in the {args.wait:.0f} s"],
                        role_rows(results[one], args.wait))


if __name__ == "__main__":
    main()
