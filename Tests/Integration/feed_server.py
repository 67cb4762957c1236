#!/usr/bin/python3
"""Python's web server for the update check's tests: serves the folder given as its argument on a free loopback
port and prints "port N" once it listens. A path under /moved-here/ is redirected to the same file on this server,
one under /moved-away/ to a plain http address elsewhere (a documentation address that is never contacted)."""

import functools
import http.server
import sys

REDIRECTS = (("/moved-here/", "/"), ("/moved-away/", "http://192.0.2.1/"))


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        for prefix, target in REDIRECTS:
            if self.path.startswith(prefix):
                self.send_response(302)
                self.send_header("Location", target + self.path[len(prefix):])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        super().do_GET()

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print(f"port {server.server_address[1]}", flush=True)
server.serve_forever()
