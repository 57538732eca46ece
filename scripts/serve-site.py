#!/usr/bin/env python3
"""Serve a built dodeca site (index.html, dodeca.js, dodeca.wasm) on
127.0.0.1, as scripts/web.sh does:

    serve-site.py FOLDER PORT

It binds first and only then prints the address that it actually serves, so
that the address printed is always one that answers. A port that cannot be
bound is one line on standard error and status 1. Only Python's own library
is used, so that serving needs nothing beyond the web packages.

It serves the regular files that lie inside FOLDER once their links are
resolved, a folder's index.html for the folder, and nothing else: no
listing of a folder, no file that a link leads to outside FOLDER. It
handles 64 connections at once, each on a thread of its own; those beyond
wait in the listen backlog until one ends. A connection that sends nothing
for 10 seconds, or takes nothing of its answer for as long, is closed.
DODECA_SERVE_IDLE_SECONDS in the environment sets those seconds, for tests
that cannot wait that long.
"""

import functools
import http.server
import math
import os
import queue
import sys
import threading

# A browser asks for a handful of files at once; 64 leaves room for several
# tabs while holding the server to a few megabytes whatever connects.
MAX_CONNECTIONS = 64
IDLE_SECONDS = 10.0


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile WebAssembly as it streams in only when it comes as
    # application/wasm; this does not depend on the host's MIME tables.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    # The socket's timeout: a read or a write that waits this long ends the
    # connection (BaseHTTPRequestHandler logs it in one line), so a client
    # that stops halfway gives its thread back. main sets it.
    timeout = IDLE_SECONDS

    def send_head(self):
        # SimpleHTTPRequestHandler follows every link and lists a folder
        # without index.html; only what passes site_file reaches it, so it
        # opens a file inside the site or redirects a folder that has one.
        try:
            served = self.site_file(self.translate_path(self.path))
        except ValueError:
            # A path that no file can have (one with a NUL byte, /%00) makes
            # the path functions raise instead of answering; it is a file
            # that is not there.
            served = None
        if served is None:
            self.send_error(http.HTTPStatus.NOT_FOUND, "File not found")
            return None
        return super().send_head()

    def site_file(self, path):
        """The file that path serves, with its links resolved, or None when
        it is not a regular file inside the site (self.directory, resolved
        by main): a folder serves its index.html, which must pass the same
        test."""
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        resolved = os.path.realpath(path)
        if os.path.commonpath([resolved, self.directory]) != self.directory:
            return None
        # A named pipe or a device would hold the thread in open() or in
        # reading, beyond the reach of the socket's timeout.
        return resolved if os.path.isfile(resolved) else None

    def list_directory(self, path):
        # send_head lets a folder through only with its index.html; one
        # that loses it in between is still not listed.
        self.send_error(http.HTTPStatus.NOT_FOUND, "File not found")
        return None


class SiteServer(http.server.HTTPServer):
    """Handles each connection on one of at most MAX_CONNECTIONS threads,
    started as they are needed and kept for the next connection."""

    # Connections beyond the bound wait here, in the kernel, rather than
    # being refused while a browser's requests come in a burst.
    request_queue_size = 128

    def __init__(self, address, handler):
        super().__init__(address, handler)
        self._free = threading.Semaphore(MAX_CONNECTIONS)
        self._connections = queue.SimpleQueue()
        self._lock = threading.Lock()
        # Threads that wait for a connection and have none handed to them.
        self._idle_threads = 0

    def process_request(self, request, client_address):
        # Called by serve_forever for each connection it accepts. While
        # every thread has a connection this waits, so serve_forever
        # accepts no more and the others stay in the backlog.
        self._free.acquire()
        with self._lock:
            start = self._idle_threads == 0
            if not start:
                self._idle_threads -= 1
        if start:
            # Every thread has a connection, each holding one of _free's
            # places, and this one holds another: the threads stay within
            # the bound.
            try:
                threading.Thread(target=self._serve_connections, daemon=True).start()
            except BaseException:
                self._free.release()
                raise
        self._connections.put((request, client_address))

    def _serve_connections(self):
        # One thread's life, a connection at a time. It counts itself idle
        # before it gives its place back, so that process_request never
        # starts a thread while this one is about to wait. Daemon threads:
        # Ctrl-C does not wait for a client that hangs.
        while True:
            request, client_address = self._connections.get()
            try:
                self.finish_request(request, client_address)
            except Exception:
                self.handle_error(request, client_address)
            finally:
                self.shutdown_request(request)
                with self._lock:
                    self._idle_threads += 1
                self._free.release()

    def handle_error(self, request, client_address):
        # A request that fails (the browser gone before the answer is sent,
        # say) is one line of the log, not a traceback: it does not stop the
        # server from serving the next one.
        error = sys.exc_info()[1]
        sys.stderr.write(f"dodeca: a request from {client_address[0]} failed: {error!r}\n")


USAGE = """usage: scripts/serve-site.py FOLDER PORT

Serves the built dodeca site in FOLDER (index.html, dodeca.js, dodeca.wasm)
on 127.0.0.1:PORT, as scripts/web.sh does, and prints the address once it is
bound; Ctrl-C stops it. Only files inside FOLDER are served, never a
listing of a folder.
"""


def idle_seconds():
    """The idle time, DODECA_SERVE_IDLE_SECONDS or IDLE_SECONDS; None when
    the variable is not a number of seconds above 0."""
    text = os.environ.get("DODECA_SERVE_IDLE_SECONDS", "")
    if not text:
        return IDLE_SECONDS
    try:
        seconds = float(text)
    except ValueError:
        return None
    return seconds if seconds > 0 and math.isfinite(seconds) else None


def main(argv):
    if any(argument in ("-h", "--help") for argument in argv):
        sys.stdout.write(USAGE)
        return 0
    unknown = [argument for argument in argv if argument.startswith("-")]
    if unknown:
        sys.stderr.write(f"serve-site.py: unknown option '{unknown[0]}' (scripts/serve-site.py --help)\n")
        return 2
    if len(argv) != 2 or not argv[1].isdigit():
        sys.stderr.write("serve-site.py: a folder and a port are needed (scripts/serve-site.py --help)\n")
        return 2
    idle = idle_seconds()
    if idle is None:
        sys.stderr.write("serve-site.py: DODECA_SERVE_IDLE_SECONDS is not a number of seconds above 0\n")
        return 2
    folder, port = argv[0], int(argv[1])
    # The site's own path, its links resolved, is what every file served
    # must resolve into.
    handler = functools.partial(SiteHandler, directory=os.path.realpath(folder))
    SiteHandler.timeout = idle
    try:
        server = SiteServer(("127.0.0.1", port), handler)
    except (OSError, OverflowError) as error:
        reason = getattr(error, "strerror", None) or str(error)
        sys.stderr.write(f"dodeca: cannot serve on 127.0.0.1:{port}: {reason}\n")
        return 1
    with server:
        print(f"dodeca: open http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops the server)",
              flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
