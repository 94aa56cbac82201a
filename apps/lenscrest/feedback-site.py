#!/usr/bin/env python3
"""A stand-in feedback site on loopback for scripts/run.

Prints "port N" first, then one line per request it gets; a usage report
("/track.gif?<payload>") is printed decoded. Every other request gets a 404,
so the client shows what it asked for and nothing more.
"""
import base64
import http.server
import json
import sys
import urllib.parse

GIF = base64.b64decode("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")


class FeedbackSite(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/track.gif":
            self.refuse()
            return
        try:
            report = json.loads(base64.b64decode(urllib.parse.unquote(url.query), validate=True))
            print("usage report:", json.dumps(report, sort_keys=True), flush=True)
        except ValueError as error:
            print("usage report that does not decode:", error, flush=True)
        self.answer(200, "image/gif", GIF)

    def do_POST(self):
        self.refuse()

    def refuse(self):
        print("request:", self.command, self.path, flush=True)
        self.answer(404, "application/json", b'{"errors":{"message":"not served by the stand-in site"}}')

    def answer(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), FeedbackSite)
print("port", server.server_address[1], flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    sys.exit(0)
