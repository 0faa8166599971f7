#!/usr/bin/env python3
"""Serves the web build on 127.0.0.1 with the cross-origin isolation headers that let the page
use its module with WebAssembly threads; --plain serves it as most static hosts do, without
them (the page then runs its module without threads). Either way a file goes out as the .br or
.gz beside it (make web writes both) when the request accepts that encoding. Usage: serve.py
[FOLDER] [--port N] [--plain]."""
import argparse
import email.utils
import functools
import http.server
import os
import sys

# The precompressed copies, best first, by the Content-Encoding they are sent with.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted_encodings(header):
    """The codings an Accept-Encoding header allows (q above 0), "*" standing for any."""
    allowed, refused = set(), set()
    for item in (header or "").split(","):
        name, _, params = item.strip().partition(";")
        name = name.strip().lower()
        if not name:
            continue
        q = 1.0
        for param in params.split(";"):
            key, _, value = param.strip().partition("=")
            if key.strip().lower() == "q":
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        (allowed if q > 0 else refused).add(name)
    if "*" in allowed:
        allowed |= {coding for coding, _ in ENCODINGS} - refused
    return allowed


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    isolated = True
    vary = False

    def end_headers(self):
        # A file with compressed copies differs by what the request accepts.
        if self.vary:
            self.send_header("Vary", "Accept-Encoding")
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass

    def send_head(self):
        self.vary = False
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        variants = [(coding, path + suffix) for coding, suffix in ENCODINGS
                    if os.path.isfile(path + suffix)]
        if not os.path.isfile(path) or not variants:
            return super().send_head()
        self.vary = True
        allowed = accepted_encodings(self.headers.get("Accept-Encoding"))
        chosen = next(((c, p) for c, p in variants if c in allowed), None)
        # A folder's address without its slash is the parent's to redirect.
        if chosen is None or not self.path.split("?")[0].endswith(
                ("/", os.path.basename(path))):
            return super().send_head()
        coding, variant = chosen
        f = open(variant, "rb")
        try:
            fs = os.fstat(f.fileno())
            since = self.headers.get("If-Modified-Since")
            if since and "If-None-Match" not in self.headers:
                try:
                    unchanged = email.utils.parsedate_to_datetime(since).timestamp() >= int(
                        fs.st_mtime)
                except (TypeError, ValueError, IndexError, OverflowError):
                    unchanged = False
                if unchanged:
                    self.send_response(304)
                    self.end_headers()
                    f.close()
                    return None
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", coding)
            self.send_header("Content-Length", str(fs.st_size))
            self.send_header("Last-Modified", self.date_time_string(fs.st_mtime))
            self.end_headers()
            return f
        except Exception:
            f.close()
            raise


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that closes a connection mid-file (a page reloaded, a test's browser
        # closed) is no error of the server's.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", nargs="?", default="build-web")
    parser.add_argument("--port", type=int, default=8080, help="0 picks a free port")
    parser.add_argument("--plain", action="store_true", help="no cross-origin isolation headers")
    args = parser.parse_args()
    IsolatedHandler.isolated = not args.plain
    handler = functools.partial(IsolatedHandler, directory=args.folder)
    server = QuietServer(("127.0.0.1", args.port), handler)
    print(f"serving {args.folder} at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
