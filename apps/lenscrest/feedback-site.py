#!/usr/bin/env python3
"""A stand-in feedback site on loopback for scripts/run.

Prints "port N" first, then one line per request it gets: a usage report
("/track.gif?<payload>") decoded, every API request with whether it came
signed. It serves a small forum (forum 12, ideas 1 to 23 in pages of ten,
twelve comments on idea 1, one article) so the feedback client can be walked
from the connecting screen to the comments; anything else gets a 404.
Signatures are not checked here; the tests' loopback service does that.
"""
import base64
import http.server
import json
import re
import sys
import urllib.parse

GIF = base64.b64decode("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")
IDEA_COUNT = 23
COMMENT_COUNT = 12

FORUM = {"id": 12, "name": "Ideas", "topics": [{
    "prompt": "I suggest you...", "example": "Add zebra stripes", "votes_allowed": 10, "votes_remaining": 7,
    "open_suggestions_count": IDEA_COUNT,
    "categories": [{"id": 3, "name": "Video &amp; Audio"}, {"id": 4, "name": "Sharing"}]}]}

TITLES = ["Slow motion at 60 fps", "Share straight to the camera roll", "A level in the viewfinder",
          "Manual focus by dragging", "More looks for night shots", "Pause and resume a take"]


def idea(number, votes_for=0, title=None, text=None):
    return {
        "id": number,
        "title": title or (TITLES[number - 1] if number <= len(TITLES) else "Idea %d" % number),
        "text": text if text is not None else "It would help when filming at dusk and indoors.",
        "vote_count": 40 - number + votes_for, "votes_for": votes_for,
        "comments_count": COMMENT_COUNT if number == 1 else 0,
        "created_at": "2011/05/04 10:20:30 +0000",
        "status": {"name": "planned", "hex_color": "#3a87ad"},
        "creator": {"id": 8 if number % 2 == 0 else 7, "name": "Ann"},
        "topic": {"votes_remaining": 7, "forum": {"id": 12, "name": "Ideas"}},
        "category": {"id": 3, "name": "Video &amp; Audio"} if number % 2 == 1 else None,
    }


def comment(number, text=None):
    return {"id": number, "text": text or "Comment %d: yes please, this would make the clips much nicer." % number,
            "created_at": "2011/05/04 10:20:30 +0000",
            "creator": {"id": 7, "name": "Ann", "avatar_url": None, "karma_score": 5}}


ARTICLE = {"id": 31, "question": "How do I share a clip?", "answer_html": "<p>Open the clip and tap <b>SHARE</b>.</p>"}
USER = {"id": 9, "name": "Found", "email_confirmed": True}


def client_json():
    return {"client": {"tickets_enabled": True, "feedback_enabled": True, "forum": FORUM,
                       "subdomain": {"id": 77, "name": "Lenscrest", "host": "localhost", "default_sort": "hot",
                                     "statuses": [{"id": 1, "name": "planned"}]},
                       "top_articles": [ARTICLE], "top_suggestions": [idea(1), idea(2)], "id": 4321}}


def answer_for(method, path, form):
    """The JSON body for a request, or None for one the site does not serve."""
    if path == "/api/v1/oauth/request_token.json":
        return {"token": {"oauth_token": "fd-request-token", "oauth_token_secret": "request secret"}}
    if path == "/api/v1/client.json":
        return client_json()
    if path in ("/api/v1/users/current.json", "/api/v1/users/find_or_create.json"):
        return {"user": USER}
    forum = "/api/v1/forums/12"
    if path == forum + "/suggestions.json" and method == "GET":
        page = max(1, int(form.get("page", ["1"])[0]))
        return {"suggestions": [idea(n) for n in range((page - 1) * 10 + 1, min(page * 10, IDEA_COUNT) + 1)]}
    if path == forum + "/suggestions/search.json":
        query = form.get("query", [""])[0].lower()
        return {"suggestions": [idea(n) for n in range(1, IDEA_COUNT + 1) if query in idea(n)["title"].lower()]}
    if re.fullmatch(forum + r"/users/\d+/suggestions\.json", path):
        return {"suggestions": []}
    match = re.fullmatch(forum + r"/suggestions/(\d+)/(votes\.json|flags|comments\.json)", path)
    if match:
        number, what = int(match.group(1)), match.group(2)
        if what == "votes.json":
            return {"suggestion": idea(number, int(form.get("to", ["0"])[0]))}
        if what == "flags":
            return {"suggestion": idea(number)}
        if method == "POST":
            return {"comment": comment(500, form.get("comment[text]", [""])[0])}
        page = max(1, int(form.get("page", ["1"])[0]))
        last = min(page * 10, COMMENT_COUNT) if number == 1 else 0
        return {"comments": [comment(n) for n in range((page - 1) * 10 + 1, last + 1)]}
    if re.fullmatch(forum + r"/suggestions/\d+/comments/\d+/flags", path):
        return {"comment": comment(1)}
    if path == forum + "/stream/public.json":
        return {"events": []}
    return None


class FeedbackSite(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/track.gif":
            try:
                report = json.loads(base64.b64decode(urllib.parse.unquote(url.query), validate=True))
                print("usage report:", json.dumps(report, sort_keys=True), flush=True)
            except ValueError as error:
                print("usage report that does not decode:", error, flush=True)
            self.answer(200, "image/gif", GIF)
            return
        self.serve(url.path, urllib.parse.parse_qs(url.query))

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        self.serve(urllib.parse.urlsplit(self.path).path, urllib.parse.parse_qs(body))

    def serve(self, path, form):
        signed = (self.headers.get("Authorization") or "").startswith("OAuth ")
        reply = answer_for(self.command, path, form)
        status = 200 if reply is not None else 404
        print("request:", self.command, self.path, "signed" if signed else "unsigned", "->", status, flush=True)
        if reply is None:
            reply = {"errors": {"message": "not served by the stand-in site"}}
        self.answer(status, "application/json", json.dumps(reply).encode())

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
