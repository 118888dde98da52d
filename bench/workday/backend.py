#!/usr/bin/python3
"""The workday benchmark's backend: serves the workload app on 127.0.0.1:8000 and paces it.

The app drives itself: after every step it posts to /api/next, and the answer says what to do
next and how long to wait first, so that the steps are spread evenly over the workload's
duration whatever program shows the page. A full navigation or a reload is a step whose end is
the next page's first post. The backend prints one line per step, flushed at once, and
"workday-backend: workload done" when the page posts after the last one; the benchmark reads
those lines.

Everything it serves is generated at start from a fixed seed, so every run and every program
gets the same bytes.
"""

import argparse
import http.server
import json
import os
import random
import socket
import struct
import sys
import threading
import time
import zlib

HOST, PORT = "127.0.0.1", 8000
PREFIX = "workday-backend: "

# The views of the app, in the order the in-app route changes visit them: the table is rebuilt on
# every second one.
ROUTES = ("table", "report", "table", "gallery", "table", "notes")


def say(text):
    sys.stdout.write(PREFIX + text + "\n")
    sys.stdout.flush()


def plan(route_changes, navigations):
    """The steps: (kind, route) with kind "route" (history.pushState), "navigate" (a full
    navigation to the route's address) or "reload" (location.reload()), the full ones spread
    evenly among the route changes and navigations and reloads taking turns."""
    steps = []
    total = route_changes + navigations
    full_done = 0
    for index in range(total):
        # Step index is a full one when it crosses the next multiple of total / navigations.
        due_full = navigations and (index + 1) * navigations // total > full_done
        route = ROUTES[index % len(ROUTES)]
        if due_full:
            if full_done % 2:
                steps.append(("reload", "-"))
            else:
                steps.append(("navigate", ROUTES[(full_done // 2) % len(ROUTES)]))
            full_done += 1
        else:
            steps.append(("route", route))
    return steps


def generated_script(target_bytes, seed):
    """About target_bytes of script: many small functions of arithmetic, string and array work,
    a table of words, and a registry the app calls into; the shape of a bundled app's code."""
    rng = random.Random(seed)
    syllables = ["ka", "lo", "mi", "ren", "sa", "tor", "vel", "qui", "dan", "por", "ex", "ul"]
    words = ["".join(rng.choice(syllables) for _ in range(rng.randint(2, 4))) for _ in range(600)]
    parts = [
        "// Generated: the bulk of the workday app's code.\n",
        "var WORDS = " + json.dumps(words) + ";\n",
    ]
    size = sum(len(p) for p in parts)
    names = []
    index = 0
    while size < target_bytes:
        name = f"m{index}"
        constants = [rng.randint(1, 9999) for _ in range(rng.randint(4, 10))]
        word_a, word_b = rng.randrange(len(words)), rng.randrange(len(words))
        body = (
            f"function {name}(x, y) {{\n"
            f"  var k = {json.dumps(constants)};\n"
            f"  var a = (x * {rng.randint(3, 97)} + {rng.randint(1, 999)}) | 0;\n"
            f"  for (var i = 0; i < k.length; i++) {{\n"
            f"    a = (a * 31 + k[i] + (y | 0)) % 1000003;\n"
            f"    if (a % {rng.randint(2, 9)} === 0) a = a ^ {rng.randint(1, 65535)};\n"
            f"  }}\n"
            f"  var s = WORDS[{word_a}] + '-' + WORDS[(a + {word_b}) % WORDS.length];\n"
            f"  return {{ id: '{name}', value: a, label: s, size: s.length + k.length }};\n"
            f"}}\n"
        )
        parts.append(body)
        names.append(name)
        size += len(body)
        index += 1
    registry = "var MODULES = [" + ",".join(names) + "];\n"
    parts.append(registry)
    return "".join(parts).encode()


def noise_png(size, seed):
    """A size x size RGB PNG of noise, which does not compress: its bytes are its weight."""
    rng = random.Random(seed)
    raw = b"".join(b"\0" + rng.randbytes(size * 3) for _ in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Workday</title>
<link rel="stylesheet" href="/app.css"></head>
<body><script src="/bundle.js"></script><script src="/app.js"></script></body></html>
"""


class Workload:
    """The plan and how far the page has got; shared by the server's threads."""

    def __init__(self, steps, duration):
        self.steps, self.duration = steps, duration
        self.lock = threading.Lock()
        self.started = None
        self.given = 0  # steps handed to the page so far

    def next(self):
        """The page finished what it was last told (or has loaded for the first time)."""
        with self.lock:
            now = time.monotonic()
            if self.started is None:
                self.started = now
                say(f"workload started ({len(self.steps)} steps over {self.duration:g} s)")
            if self.given >= len(self.steps):
                if self.given == len(self.steps):
                    say("workload done")
                    self.given += 1
                return {"kind": "done"}
            index = self.given
            kind, route = self.steps[index]
            self.given += 1
            due = self.started + (index + 1) * self.duration / len(self.steps)
            say(f"step {index + 1} {kind} {route}")
            return {"step": index + 1, "kind": kind, "route": route,
                    "delay_ms": max(0, round((due - now) * 1000))}


def handler_for(workload, files):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def send(self, status, body, content_type, cache="no-store"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", cache)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path == "/api/health":
                self.send(200, b'{"status":"ok"}', "application/json")
            elif path == "/" or path.startswith("/app/"):
                say(f"GET {path}")
                self.send(200, PAGE.encode(), "text/html; charset=utf-8", "no-cache")
            elif path in files:
                body, content_type = files[path]
                # Static assets as an app serves its versioned files: kept for an hour.
                self.send(200, body, content_type, "max-age=3600")
            else:
                self.send(404, b"not found\n", "text/plain")

        do_HEAD = do_GET

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length)
            if self.path == "/api/next":
                body = json.dumps(workload.next()).encode()
                self.send(200, body, "application/json")
            else:
                self.send(404, b"not found\n", "text/plain")

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--duration", type=float, default=180.0,
                        help="seconds over which the steps are spread")
    parser.add_argument("--route-changes", type=int, default=150)
    parser.add_argument("--navigations", type=int, default=30,
                        help="full navigations and reloads, half each")
    parser.add_argument("--script-kib", type=int, default=2048)
    parser.add_argument("--rows", type=int, default=5000)
    parser.add_argument("--images", type=int, default=8)
    parser.add_argument("--image-size", type=int, default=128, help="pixels a side")
    parser.add_argument("--handoff", help="a Unix socket path: serve the connections that the "
                        "acceptor started by the shell passes over it (see serve_through_acceptor)")
    args = parser.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "app.js"), "rb") as text:
        app_js = text.read().replace(b"__ROWS__", str(args.rows).encode()).replace(
            b"__IMAGES__", str(args.images).encode())
    with open(os.path.join(here, "app.css"), "rb") as text:
        app_css = text.read()
    files = {
        "/bundle.js": (generated_script(args.script_kib * 1024, 32), "text/javascript"),
        "/app.js": (app_js, "text/javascript"),
        "/app.css": (app_css, "text/css"),
    }
    for n in range(args.images):
        files[f"/img/{n}.png"] = (noise_png(args.image_size, 1000 + n), "image/png")
    images = sum(len(files[f"/img/{n}.png"][0]) for n in range(args.images))
    workload = Workload(plan(args.route_changes, args.navigations), args.duration)

    http.server.ThreadingHTTPServer.request_queue_size = 64
    server = http.server.ThreadingHTTPServer((HOST, PORT), handler_for(workload, files))
    server.daemon_threads = True
    handoff = None
    if args.handoff:
        handoff = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        handoff.bind(args.handoff)
        handoff.listen(1)
    say(f"script {len(files['/bundle.js'][0]) // 1024} KiB, {args.images} images "
        f"{images // 1024} KiB, {args.rows} rows")
    say(f"listening on http://{HOST}:{PORT} (pid {os.getpid()})")
    try:
        if handoff:
            serve_through_acceptor(server, handoff)
        else:
            server.serve_forever()
    except KeyboardInterrupt:
        pass


def serve_through_acceptor(server, handoff):
    """Hands the listening socket to the acceptor (acceptor.py, which the shell starts as its
    backend) and keeps no copy of it, then serves the connections the acceptor passes back.
    Until then connections wait in the socket's backlog: nothing is answered before the port is
    held by the shell's backend alone."""
    acceptor, _ = handoff.accept()
    socket.send_fds(acceptor, [b"L"], [server.socket.fileno()])
    server.socket.close()
    say("listening socket handed to the acceptor")
    while True:
        message, fds, _, _ = socket.recv_fds(acceptor, 1, 8)
        if not message:
            say("the acceptor has gone")
            return
        for fd in fds:
            connection = socket.socket(fileno=fd)
            server.process_request(connection, connection.getpeername())


if __name__ == "__main__":
    main()
