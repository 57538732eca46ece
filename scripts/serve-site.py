#!/usr/bin/env python3
"""Serve a built dodeca site (index.html, dodeca.js, dodeca.wasm) on
127.0.0.1, as scripts/web.sh does:

    serve-site.py FOLDER PORT

It binds first and only then prints the address that it actually serves, so
that the address printed is always one that answers. A port that cannot be
bound is one line on standard error and status 1. Only Python's own library
is used, so that serving needs nothing beyond the web packages.
"""

import functools
import http.server
import sys


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile WebAssembly as it streams in only when it comes as
    # application/wasm; this does not depend on the host's MIME tables.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def send_head(self):
        # A path that no file can have (one with a NUL byte, /%00) makes
        # Python's handler raise instead of answering; it is a file that is
        # not there.
        try:
            return super().send_head()
        except ValueError:
            self.send_error(http.HTTPStatus.NOT_FOUND, "File not found")
            return None


class SiteServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A request that fails (the browser gone before the answer is sent,
        # say) is one line of the log, not a traceback: it does not stop the
        # server from serving the next one.
        error = sys.exc_info()[1]
        sys.stderr.write(f"dodeca: a request from {client_address[0]} failed: {error!r}\n")


USAGE = """usage: scripts/serve-site.py FOLDER PORT

Serves the built dodeca site in FOLDER (index.html, dodeca.js, dodeca.wasm)
on 127.0.0.1:PORT, as scripts/web.sh does, and prints the address once it is
bound; Ctrl-C stops it.
"""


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
    folder, port = argv[0], int(argv[1])
    handler = functools.partial(SiteHandler, directory=folder)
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
