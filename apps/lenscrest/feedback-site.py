#!/usr/bin/env python3
"""A stand-in feedback site on loopback for scripts/run.

Prints "port N" first, then one line per request it gets: a usage report
("/track.gif?<payload>") decoded, every API request with whether it came
signed and the form it posted. It serves a small forum (forum 12, ideas 1
to 23 in pages of ten, twelve comments on idea 1, one article) so the
feedback client can be walked
from the connecting screen to the comments, and the forms behind them: the
contact form with its instant answers and custom fields, sign-in (an address
beginning with "new" has no account yet) or a new account, a new idea, the
profile and its edit. Anything else gets a 404. Signatures are not checked
here; the tests' loopback service does that. A password is never logged.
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
USER = {"id": 8, "name": "Found", "email": "someone@example.com", "email_confirmed": True,
        "created_at": "2011/05/04 10:20:30 +0000", "karma_score": 5,
        "created_suggestions_count": 2, "supported_suggestions_count": 3}
CREATED_IDEA = 100


def client_json():
    return {"client": {"tickets_enabled": True, "feedback_enabled": True, "forum": FORUM,
                       "subdomain": {"id": 77, "name": "Lenscrest", "host": "localhost", "default_sort": "hot",
                                     "statuses": [{"id": 1, "name": "planned"}]},
                       "custom_fields": [{"id": 1, "name": "Device",
                                          "possible_values": [{"value": "Phone"}, {"value": "Tablet"}]},
                                         {"id": 2, "name": "Notes"}],
                       "top_articles": [ARTICLE], "top_suggestions": [idea(1), idea(2)], "id": 4321}}


def field(form, name):
    return form.get(name, [""])[0]


def answer_for(method, path, form):
    """The JSON body and status for a request, or None for one the site does not serve."""
    if path == "/api/v1/oauth/request_token.json":
        return {"token": {"oauth_token": "fd-request-token", "oauth_token_secret": "request secret"}}
    if path in ("/api/v1/oauth/authorize.json", "/api/v1/oauth/revoke.json"):
        return {"token": {"oauth_token": "fd-access-token", "oauth_token_secret": "access&secret"}}
    if path == "/api/v1/client.json":
        return client_json()
    if path == "/api/v1/users/discover.json":
        if field(form, "email").startswith("new"):
            return {"errors": {"message": "user not found"}}, 404
        return {"user": USER}
    if path in ("/api/v1/users/current.json", "/api/v1/users/find_or_create.json", "/api/v1/users.json",
                "/api/v1/users/forgot_password.json"):
        return {"user": USER}
    if path == "/api/v1/users/%d.json" % USER["id"]:
        if method == "PUT":
            return {"user": dict(USER, name=field(form, "user[display_name]"), email=field(form, "user[email]"))}
        return {"user": USER}
    if path == "/api/v1/tickets.json" and method == "POST":
        return {"ticket": {"id": 901}}
    if path == "/api/v1/instant_answers/search.json":
        # An idea between two articles, as the service mixes them.
        return {"instant_answers": [ARTICLE, dict(idea(2), type="suggestion"),
                                    {"id": 32, "question": "Where are my clips kept?",
                                     "answer_html": "<p>Tap <b>CLIPS</b>.</p>"}]}
    if re.fullmatch(r"/api/v1/users/\d+/suggestions\.json", path):
        return {"suggestions": [idea(2), idea(4), idea(5)]}
    forum = "/api/v1/forums/12"
    if path == forum + "/suggestions.json" and method == "POST":
        votes = int(field(form, "suggestion[votes]") or 0)
        return {"suggestion": dict(idea(CREATED_IDEA, votes, field(form, "suggestion[title]"), field(form, "suggestion[text]")),
                                   vote_count=votes, creator={"id": USER["id"], "name": USER["name"]})}
    if path == forum + "/suggestions.json" and method == "GET":
        page = max(1, int(field(form, "page") or 1))
        return {"suggestions": [idea(n) for n in range((page - 1) * 10 + 1, min(page * 10, IDEA_COUNT) + 1)]}
    if path == forum + "/suggestions/search.json":
        query = form.get("query", [""])[0].lower()
        return {"suggestions": [idea(n) for n in range(1, IDEA_COUNT + 1) if query in idea(n)["title"].lower()]}
    if re.fullmatch(forum + r"/users/\d+/suggestions\.json", path):
        return {"suggestions": [idea(2), idea(4), idea(5)]}
    match = re.fullmatch(forum + r"/suggestions/(\d+)/(votes\.json|flags|comments\.json)", path)
    if match:
        number, what = int(match.group(1)), match.group(2)
        if what == "votes.json":
            return {"suggestion": idea(number, int(form.get("to", ["0"])[0]))}
        if what == "flags":
            return {"suggestion": idea(number)}
        if method == "POST":
            return {"comment": comment(500, form.get("comment[text]", [""])[0])}
        page = max(1, int(field(form, "page") or 1))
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
        self.serve(url.path, urllib.parse.parse_qs(url.query, keep_blank_values=True))

    def do_PUT(self):
        self.do_POST()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        self.serve(urllib.parse.urlsplit(self.path).path, urllib.parse.parse_qs(body, keep_blank_values=True))

    def serve(self, path, form):
        signed = (self.headers.get("Authorization") or "").startswith("OAuth ")
        reply = answer_for(self.command, path, form)
        status = 200 if reply is not None else 404
        if isinstance(reply, tuple):
            reply, status = reply
        shown = re.sub(r"(password=)[^&]*", r"\1[hidden]", self.path)
        if self.command in ("POST", "PUT") and form:
            shown += " " + json.dumps({name: "[hidden]" if "password" in name else values[0]
                                       for name, values in form.items()}, sort_keys=True)
        print("request:", self.command, shown, "signed" if signed else "unsigned", "->", status, flush=True)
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
