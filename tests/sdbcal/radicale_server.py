"""Radicale on 127.0.0.1 for the client and sync tests: a free port, a server that is stopped
whatever happens (also when the test itself is killed), and a calendar collection made on it."""

import contextlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.request


class ServerFailure(Exception):
    """The server did not start, or did not make the calendar."""


def free_port():
    with contextlib.closing(socket.socket(socket.AF_INET, socket.SOCK_STREAM)) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def end_with_parent():
    """In the child before exec: SIGTERM when the test itself dies, even by SIGKILL (Linux)."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


@contextlib.contextmanager
def radicale_server(home, env):
    """A Radicale server on 127.0.0.1 with a store in home; yields its URL; stopped on leaving."""
    port = free_port()
    log = open(os.path.join(home, "radicale.log"), "w")
    server = subprocess.Popen(
        [shutil.which("radicale"), "--config", "", "--server-hosts", "127.0.0.1:%d" % port,
         "--auth-type", "none", "--rights-type", "owner_only", "--storage-filesystem-folder",
         os.path.join(home, "store"), "--logging-level", "warning"],
        env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=end_with_parent)

    def stop(*_):
        if server.poll() is None:
            os.killpg(server.pid, signal.SIGTERM)
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(server.pid, signal.SIGKILL)
                server.wait(timeout=10)

    previous = signal.signal(signal.SIGTERM, lambda *_: (stop(), sys.exit(1)))
    try:
        deadline = time.monotonic() + 20
        while True:
            if server.poll() is not None:
                log.flush()
                raise ServerFailure("Radicale ended at start:\n" + open(log.name).read())
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise ServerFailure("Radicale did not listen within 20 s")
                time.sleep(0.1)
        yield "http://127.0.0.1:%d" % port
    finally:
        stop()
        signal.signal(signal.SIGTERM, previous)
        log.close()


def make_calendar(url, timeout):
    """Creates the calendar collection at url on the server (MKCALENDAR)."""
    request = urllib.request.Request(url, method="MKCALENDAR", headers={"Authorization": "Basic dGVzdDp0ZXN0"})
    with urllib.request.urlopen(request, timeout=timeout) as answer:
        if answer.status not in (200, 201):
            raise ServerFailure("MKCALENDAR %s gave %d" % (url, answer.status))
