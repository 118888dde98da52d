#!/usr/bin/python3 -IS
"""Stands in for the shell's backend in the workday benchmark (copied to backend/corvessa-backend
beside a copy of the shell's executable).

The shell serves only pages whose port is held by its own backend's processes. The benchmark's
backend is started, its content generated and its port bound before the shell is executed, so
that the shell's first probe finds it listening; this process, which the shell launches, then
takes the listening socket over through the Unix socket named by WORKDAY_HANDOFF, accepts every
connection and passes it back to the benchmark's backend to be served.
"""

import os
import socket

link = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
link.connect(os.environ["WORKDAY_HANDOFF"])
_, fds, _, _ = socket.recv_fds(link, 1, 1)
listener = socket.socket(fileno=fds[0])
while True:
    connection, _ = listener.accept()
    socket.send_fds(link, [b"C"], [connection.fileno()])
    connection.close()
