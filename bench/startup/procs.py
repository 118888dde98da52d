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


def command_line(pid):
    """The process's arguments, or [] if it is gone."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return [arg.decode(errors="replace") for arg in cmdline.read().split(b"\0") if arg]
    except OSError:
        return []


# /proc/<pid>/comm keeps 15 characters.
WEBKIT_ROLES = {
    "WebKitWebProces": "web process",
    "WebKitNetworkPr": "network process",
    "WebKitGPUProces": "GPU process",
}


def role(pid, root):
    """What a process of a program's tree does: "shell" / "browser" for the program itself,
    WebKit's helper processes by name, Chromium's children by their --type (the network
    service apart from the other utilities)."""
    name = command_name(pid)
    if name in WEBKIT_ROLES:
        return WEBKIT_ROLES[name]
    args = command_line(pid)
    if len(args) == 1:
        # Chromium's children rewrite their command line as one string.
        args = args[0].split()
    kind = next((a.split("=", 1)[1] for a in args if a.startswith("--type=")), None)
    if kind is None:
        if pid == root:
            return "shell" if "chrom" not in name else "browser"
        return name or "?"
    if kind == "utility":
        sub = next((a.split("=", 1)[1] for a in args if a.startswith("--utility-sub-type=")), "")
        return "network service" if "network" in sub.lower() else "utility"
    if kind == "renderer":
        return "renderer"
    return kind


def by_role(pids, root, value_of):
    """{role: (summed value, processes)} over the pids whose value is known."""
    found = {}
    for pid in pids:
        value = value_of(pid)
        if value is not None:
            total, count = found.get(role(pid, root), (0, 0))
            found[role(pid, root)] = (total + value, count + 1)
    return found


def pss_kib(pid):
    memory = memory_kib(pid)
    return None if memory is None else memory[1]


def uss_kib(pid):
    """Memory of the process's own (private clean + private dirty), in KiB, or None if it is
    gone. Unlike PSS it does not change with what other processes on the machine map."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                key, _, rest = line.partition(":")
                if key in ("Private_Clean", "Private_Dirty"):
                    values[key] = int(rest.split()[0])
    except (OSError, ValueError):
        return None
    return sum(values.values()) if len(values) == 2 else None


def threads(pid):
    """{tid: (name, CPU nanoseconds, context switches)} of the process's threads. The CPU time
    comes from schedstat (nanoseconds, unlike the 10 ms ticks of stat); each voluntary or forced
    context switch is one time the thread stopped running, so their count is its wake-ups."""
    found = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{base}/comm") as comm:
                name = comm.read().strip()
            with open(f"{base}/schedstat") as schedstat:
                runtime = int(schedstat.read().split()[0])
            switches = 0
            with open(f"{base}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        switches += int(line.split()[1])
        except (OSError, ValueError, IndexError):
            continue
        found[int(tid)] = (name, runtime, switches)
    return found


# The system call number of clock_nanosleep on x86-64, which a thread blocked in a sleep shows
# first in /proc/<pid>/task/<tid>/syscall.
CLOCK_NANOSLEEP = 230


def sleeping_threads(pid):
    """The threads of the process that are blocked in clock_nanosleep right now."""
    found = []
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as syscall:
                if syscall.read().split()[0] == str(CLOCK_NANOSLEEP):
                    found.append(int(tid))
        except (OSError, IndexError):
            continue
    return found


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
