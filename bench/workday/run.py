#!/usr/bin/python3
"""A working day's footprint: Corvessa beside Chromium in app mode on an app that works.

Run through tools/bench-workday.sh, which gives this script a private X server and a private
network namespace (port 8000 is then ours alone). This script runs a window manager (openbox) on
that X server, so that a window can be iconified as on a desktop.

Each run starts the benchmark's own backend (backend.py beside this script), which serves the
workload app and paces it, then the program under test; the backend has generated its content
and listens before the program is executed. Corvessa runs from a copy of its executable whose
backend/corvessa-backend is the acceptor (acceptor.py): the shell shows only pages whose port its
own backend holds, so the acceptor takes the listening socket over and passes each connection
back to the benchmark's backend, at the cost of one small process start. The app drives
itself: about 2 MB of generated script, a table of 5000 rows rebuilt on every second view, a few
hundred kilobytes of images, 150 in-app route changes (history.pushState) and 30 full
navigations and reloads, spread evenly over the workload's duration. The backend says when the
page has finished the last step; the program then stays idle on the page, and then iconified
through the window manager, each for a given time.

The page counts as shown when the X server shows the app's top bar and side bar, which its
script builds; the first view is the table. Memory and CPU time come from /proc, summed over the
program's process tree.
"""

import argparse
import importlib.util
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STARTUP = os.path.join(os.path.dirname(HERE), "startup")
sys.path.insert(0, STARTUP)

import lines  # noqa: E402
import procs  # noqa: E402
import xscreen  # noqa: E402

# The start-up benchmark's runner, for its program handling, series set-up and report helpers.
_spec = importlib.util.spec_from_file_location("startup_run", os.path.join(STARTUP, "run.py"))
startup = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(startup)

TOP_BAR = 0x23415F
SIDE_BAR = 0xDDE4EC
# The top bar is 56 pixels high across the window, the side bar 220 pixels wide below it: about
# 7% and 16% of a window of 1280 x 800.
MIN_TOP_BAR_SHARE = 0.04
MIN_SIDE_BAR_SHARE = 0.10
POLL_SECONDS = 0.01
# The first view builds the whole table before it is painted.
SHOW_TIMEOUT_SECONDS = 60.0
BACKEND_LISTEN_TIMEOUT_SECONDS = 30.0
WM_START_TIMEOUT_SECONDS = 10.0
ICONIFY_TIMEOUT_SECONDS = 5.0

BACKEND_SCRIPT = os.path.join(HERE, "backend.py")
ACCEPTOR_SCRIPT = os.path.join(HERE, "acceptor.py")
LISTENING_PREFIX = "workday-backend: listening on "
WORKLOAD_STARTED_PREFIX = "workday-backend: workload started"
WORKLOAD_DONE = "workday-backend: workload done"

SERIES = ("corvessa", "chromium")
APP_URL = "http://127.0.0.1:8000/"


class Run:
    """The figures of one run of one program; times in seconds, None if not seen."""

    def __init__(self):
        self.page = None  # exec -> the app shown
        self.workload = None  # first page shown -> the backend's "workload done"
        self.pss_first = self.pss_after = self.uss_after = None  # KiB, summed
        # {role: (summed value, processes)}
        self.first_roles = None  # PSS when the first page is shown
        self.after_roles = None  # (PSS, USS) after the workload
        self.cpu_workload_roles = self.cpu_idle_roles = self.cpu_minimised_roles = None
        self.cpu_idle = self.cpu_minimised = None
        self.minimised_roles = None  # PSS at the end of the time minimised
        self.pss_minimised = None
        self.states = None  # the window's _NET_WM_STATE while minimised
        self.window = None  # the program's own window (inside the window manager's frame)


def summed(roles):
    return None if roles is None else sum(total for total, _ in roles.values())


class Session(startup.Session):
    """As the start-up benchmark's, with the acceptor in the shell's backend slot."""

    def __init__(self, args, screen, workdir, log):
        self.args, self.screen, self.workdir, self.log = args, screen, workdir, log
        self.shader_cache = os.path.join(workdir, "mesa-shader-cache")
        os.makedirs(self.shader_cache)
        self.stubbed_corvessa = with_acceptor_backend(args.corvessa, workdir, "shell")
        # The baseline: another build of the shell, which gets the acceptor as its backend, or
        # a browser's command line (WebKitGTK's MiniBrowser, say), given the app's address.
        self.baseline_argv = None
        if args.baseline:
            words = shlex.split(args.baseline)
            if is_shell_build(words[0]):
                self.baseline_argv = [with_acceptor_backend(words[0], workdir, "baseline")]
            else:
                self.baseline_argv = words + [APP_URL]


def is_shell_build(path):
    """A build of the shell's executable: a file named corvessa (the build tree's name)."""
    return os.path.basename(path) == "corvessa"


def with_acceptor_backend(executable, workdir, name):
    """A copy of the shell's executable beside a backend/corvessa-backend that is the acceptor."""
    app = os.path.join(workdir, f"{name}-with-acceptor")
    os.makedirs(os.path.join(app, "backend"))
    copy = os.path.join(app, "corvessa")
    shutil.copy2(executable, copy)
    shutil.copy2(ACCEPTOR_SCRIPT, os.path.join(app, "backend", "corvessa-backend"))
    return copy


def start_backend(args, workdir, env, log, handoff):
    argv = [sys.executable, "-B", BACKEND_SCRIPT, "--duration", str(args.workload)]
    if handoff:
        argv += ["--handoff", handoff]
    process = subprocess.Popen(
        argv, cwd=workdir, env=env, stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
    )
    watcher = lines.LineWatcher(process.stdout, log)
    if watcher.wait_for_start(LISTENING_PREFIX, BACKEND_LISTEN_TIMEOUT_SECONDS) is None:
        startup.stop_process(process)
        raise RuntimeError("the workload's backend did not start listening (is port 8000 taken?)")
    return process, watcher


def shows_app(shot):
    area = shot.width * shot.height
    return (shot.count(TOP_BAR) >= MIN_TOP_BAR_SHARE * area
            and shot.count(SIDE_BAR) >= MIN_SIDE_BAR_SHARE * area)


def watch_start(screen, process, started, run):
    deadline = started + SHOW_TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"the program ended during start-up (status {process.returncode})")
        windows = screen.mapped_windows()
        now = time.monotonic()
        if windows:
            shot = screen.shot(windows[0])
            if shot is not None and shows_app(shot):
                run.page = now - started
                run.window = screen.client_window(windows[0])
                return
        time.sleep(POLL_SECONDS)
    raise RuntimeError(f"the app was not shown within {SHOW_TIMEOUT_SECONDS:.0f} s")


def cpu_now(pids):
    return {pid: procs.cpu_seconds(pid) or 0.0 for pid in pids}


def cpu_since(before, root):
    """{role: (CPU seconds since `before`, processes)} of the tree now; a process that started
    meanwhile counts from zero."""
    def used(pid):
        now = procs.cpu_seconds(pid)
        return None if now is None else now - before.get(pid, 0.0)

    return procs.by_role(startup.measured_pids(root), root, used)


def wait_done(process, backend_lines, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(
                f"the program ended during the workload (status {process.returncode})")
        stamp = backend_lines.wait_for(WORKLOAD_DONE, 1.0)
        if stamp is not None:
            return stamp
    raise RuntimeError(f"the workload did not end within {timeout:.0f} s")


def iconify(screen, window):
    """Iconify through the window manager; the window's _NET_WM_STATE once it is iconic."""
    screen.iconify(window)
    deadline = time.monotonic() + ICONIFY_TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        if screen.iconic(window):
            return screen.net_wm_state(window)
        time.sleep(0.05)
    raise RuntimeError("the window manager did not iconify the window")


def argv_0(session):
    return session.baseline_argv[0] if session.baseline_argv else ""


def one_run(session, program, args, full):
    """One run of `program` ("corvessa", "chromium" or "baseline"); a warm-up (full=False) ends
    when the app is shown."""
    screen, log = session.screen, session.log
    base = tempfile.mkdtemp(dir=session.workdir)
    env = session.environment(base, "ready")
    handoff = None
    if program == "corvessa" or (program == "baseline" and is_shell_build(argv_0(session))):
        # The shell's backend, the acceptor, takes the listening socket over from here.
        handoff = os.path.join(base, "handoff")
        env["WORKDAY_HANDOFF"] = handoff
    backend, backend_lines = start_backend(args, base, env, log, handoff)
    if program == "chromium":
        argv = startup.chromium_argv(os.path.join(base, "profile"))
    elif program == "baseline":
        argv = session.baseline_argv
    else:
        argv = [session.stubbed_corvessa]
    log.write(f"--- {program}: {' '.join(argv)}\n")
    run = Run()
    started = time.monotonic()
    process = subprocess.Popen(
        argv, cwd=base, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT, start_new_session=True,
    )
    program_lines = lines.LineWatcher(process.stdout, log)
    seen = []
    try:
        watch_start(screen, process, started, run)
        shown = time.monotonic()
        pids = startup.measured_pids(process.pid)
        seen = pids
        run.first_roles = procs.by_role(pids, process.pid, procs.pss_kib)
        run.pss_first = summed(run.first_roles)
        if not full:
            return run
        cpu_first = cpu_now(pids)
        done = wait_done(process, backend_lines, 2 * args.workload + 120)
        run.workload = done - shown
        run.cpu_workload_roles = cpu_since(cpu_first, process.pid)
        pids = startup.measured_pids(process.pid)
        seen = list(set(seen) | set(pids))
        run.after_roles = (procs.by_role(pids, process.pid, procs.pss_kib),
                           procs.by_role(pids, process.pid, procs.uss_kib))
        run.pss_after, run.uss_after = (summed(table) for table in run.after_roles)

        before = cpu_now(pids)
        time.sleep(args.idle)
        run.cpu_idle_roles = cpu_since(before, process.pid)
        run.cpu_idle = summed(run.cpu_idle_roles)

        run.states = iconify(screen, run.window)
        pids = startup.measured_pids(process.pid)
        seen = list(set(seen) | set(pids))
        before = cpu_now(pids)
        time.sleep(args.minimised)
        run.cpu_minimised_roles = cpu_since(before, process.pid)
        run.cpu_minimised = summed(run.cpu_minimised_roles)
        pids = startup.measured_pids(process.pid)
        seen = list(set(seen) | set(pids))
        run.minimised_roles = procs.by_role(pids, process.pid, procs.pss_kib)
        run.pss_minimised = summed(run.minimised_roles)
        return run
    finally:
        startup.stop_program(screen, process, run.window, seen)
        program_lines.join(5)
        startup.stop_process(backend)
        backend_lines.join(5)
        shutil.rmtree(base, ignore_errors=True)


def growth(run):
    if run.pss_first is None or run.pss_after is None or not run.pss_first:
        return None
    return 100.0 * (run.pss_after - run.pss_first) / run.pss_first


def fmt_pct(value):
    return "-" if value is None else f"{value:.1f}%"


def describe_run(program, label, run):
    if run.workload is None:
        print(f"  {program:8} {label:7}: app shown {startup.fmt_ms(run.page)}, PSS "
              f"{startup.fmt_mib(run.pss_first)}", flush=True)
        return
    hidden = "hidden" if "_NET_WM_STATE_HIDDEN" in (run.states or []) else "NOT hidden"
    print(f"  {program:8} {label:7}: app shown {startup.fmt_ms(run.page)}, PSS "
          f"{startup.fmt_mib(run.pss_first)} -> {startup.fmt_mib(run.pss_after)} after the "
          f"workload ({run.workload:.0f} s, CPU {summed(run.cpu_workload_roles):.2f} s), USS "
          f"{startup.fmt_mib(run.uss_after)}; CPU idle {startup.fmt_s(run.cpu_idle)}, "
          f"minimised ({hidden}) {startup.fmt_s(run.cpu_minimised)}, PSS then "
          f"{startup.fmt_mib(run.pss_minimised)}", flush=True)


def table_rows(results, args):
    ours, theirs = results["corvessa"], results["chromium"]
    before = results.get("baseline") if args.baseline else None
    rows = []
    for label, value_of, fmt in (
        ("exec -> backend page shown", lambda r: r.page, startup.fmt_ms),
        ("PSS after the workload", lambda r: r.pss_after, startup.fmt_mib),
        ("PSS growth over the workload (%)", growth, fmt_pct),
        (f"CPU time idle on the page ({args.idle:.0f} s)", lambda r: r.cpu_idle, startup.fmt_s),
        (f"CPU time while minimised ({args.minimised:.0f} s)", lambda r: r.cpu_minimised,
         startup.fmt_s),
        ("USS after the workload", lambda r: r.uss_after, startup.fmt_mib),
    ):
        a, b = (startup.median([value_of(r) for r in runs]) for runs in (ours, theirs))
        row = [label, fmt(a), fmt(b), startup.fmt_ratio(a, b)]
        if before is not None:
            c = startup.median([value_of(r) for r in before])
            row += [fmt(c), startup.fmt_ratio(a, c)]
        rows.append(tuple(row))
    return rows


def role_rows(runs):
    """Per role of process, summed over its processes, medians over the runs."""
    def tables(run):
        return (run.first_roles, *(run.after_roles or (None, None)), run.minimised_roles,
                run.cpu_workload_roles, run.cpu_idle_roles, run.cpu_minimised_roles)

    roles = []
    for run in runs:
        for table in tables(run):
            roles += [name for name in (table or {}) if name not in roles]

    def value(table, name):
        return table[name][0] if table and name in table else None

    rows = []
    for name in roles:
        count = max((table or {}).get(name, (0, 0))[1] for r in runs for table in tables(r))
        medians = [startup.median([value(t, name) for t in column])
                   for column in zip(*(tables(r) for r in runs))]
        rows.append((f"{name} ({count})", *(startup.fmt_mib(m) for m in medians[:4]),
                     *(startup.fmt_s(m) for m in medians[4:])))
    return rows


def start_window_manager(screen, log):
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdin=subprocess.DEVNULL, stdout=log,
                          stderr=subprocess.STDOUT)
    deadline = time.monotonic() + WM_START_TIMEOUT_SECONDS
    while not screen.window_manager_running():
        if wm.poll() is not None or time.monotonic() > deadline:
            startup.stop_process(wm)
            raise SystemExit("openbox did not start (apt-get install -y openbox)")
        time.sleep(0.05)
    return wm


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--corvessa", required=True, help="the shell's executable")
    parser.add_argument("--runs", type=int, default=3, help="runs in each series")
    parser.add_argument("--workload", type=float, default=180.0,
                        help="seconds over which the app's steps are spread")
    parser.add_argument("--idle", type=float, default=120.0,
                        help="seconds idle on the page after the workload")
    parser.add_argument("--minimised", type=float, default=60.0,
                        help="seconds iconified after the idle time")
    parser.add_argument("--baseline", help="another program to run as a third series on the "
                        "same app: a build of the shell's executable (a file named corvessa), "
                        "run like the first, or a browser's command line, given the app's "
                        "address as its last argument")
    parser.add_argument("--only", help="the series to run, of corvessa, chromium and baseline, "
                        "separated by commas (default: all); the others' columns stay empty")
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")
    args.corvessa = os.path.abspath(args.corvessa)
    series = SERIES
    if args.baseline:
        words = shlex.split(args.baseline)
        if not words:
            sys.exit("--baseline is empty")
        words[0] = shutil.which(words[0]) or os.path.abspath(words[0])
        args.baseline = shlex.join(words)
        series = SERIES + ("baseline",)
    if args.only:
        chosen = [one.strip() for one in args.only.split(",") if one.strip()]
        unknown = [one for one in chosen if one not in series]
        if unknown:
            sys.exit(f"--only names a series this run does not have: {', '.join(unknown)}")
        series = tuple(one for one in series if one in chosen)
    display = os.environ.get("DISPLAY")
    if not display:
        sys.exit("DISPLAY is not set (run through tools/bench-workday.sh)")

    workdir = tempfile.mkdtemp(prefix="corvessa-bench-workday-")
    log_path = os.path.join(workdir, "programs.log")
    chromium_version = subprocess.run(
        [startup.CHROMIUM_BINARY, "--version"], capture_output=True, text=True
    ).stdout.strip()
    print(f"Corvessa: {args.corvessa} (build type {startup.build_type(args.corvessa)})")
    if args.baseline:
        print(f"Baseline: {args.baseline}")
    print(f"Chromium: {chromium_version}")
    print(f"Workload over {args.workload:.0f} s, then {args.idle:.0f} s idle and "
          f"{args.minimised:.0f} s minimised; {args.runs} runs per series after one warm-up "
          f"start; load average at start: {' '.join(f'{v:.2f}' for v in os.getloadavg())}; "
          f"programs' output: {log_path}", flush=True)

    results = {one: [] for one in SERIES + ("baseline",)}
    failures = []
    try:
        with open(log_path, "w", buffering=1) as log, xscreen.Screen(display) as screen:
            wm = start_window_manager(screen, log)
            try:
                session = Session(args, screen, workdir, log)
                for index in range(args.runs + 1):
                    # Interleaved, so that a change in the machine's load falls on every series.
                    for program in series:
                        label = f"#{index}" if index else "warm-up"
                        try:
                            run = one_run(session, program, args, full=bool(index))
                        except RuntimeError as error:
                            print(f"  {program:8} {label:7}: FAILED: {error}", flush=True)
                            failures.append(f"{program} {label}: {error}")
                            continue
                        describe_run(program, label, run)
                        if index:
                            results[program].append(run)
            finally:
                startup.stop_process(wm)
    finally:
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
    startup.print_table(headers, table_rows(results, args))
    print()
    print("Medians over the runs; ratio = Corvessa / Chromium. Memory and CPU time sum the")
    print("program and all its descendants; PSS and USS from /proc/<pid>/smaps_rollup. The growth")
    print("runs from the first page shown to the end of the workload. Minimised: iconified through")
    print("the window manager (openbox), which then marks the window _NET_WM_STATE_HIDDEN.")
    for label, one in (("Corvessa", "corvessa"), ("Chromium", "chromium"),
                       ("Baseline", "baseline")):
        if results.get(one):
            print()
            print(f"{label}, per role of process (how many):")
            startup.print_table(
                ["process", "PSS at first page", "PSS after workload", "USS after workload",
                 "PSS minimised", "CPU in the workload", f"CPU idle ({args.idle:.0f} s)",
                 f"CPU minimised ({args.minimised:.0f} s)"],
                role_rows(results[one]))


if __name__ == "__main__":
    main()
