#!/usr/bin/env python3
"""Stand-in for the CT data management service in the client tests.

Usage: korvo_mock.py <folder>. Listens on 127.0.0.1 at a free port and writes the port to
<folder>/port. Every request is appended to <folder>/requests.jsonl as one JSON object:
{"method", "path" (as received, not decoded), "body" (the body parsed as JSON and written back
with sorted keys, or null when there is none)}. Answers come from <folder>/rules.json, read at each
request: a list of {"method", "path" (a prefix of the received path), "status", "body" (text),
"delay" (seconds, optional)}; the first match wins, otherwise status 200 and {"code": 200}.
The mock ends by itself when the process that started it is gone.
"""
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
LOCK = threading.Lock()


def answer_for(method, path):
    try:
        with open(os.path.join(FOLDER, "rules.json"), encoding="utf-8") as f:
            rules = json.load(f)
    except FileNotFoundError:
        rules = []
    for rule in rules:
        if rule["method"] == method and path.startswith(rule["path"]):
            return rule
    return {"status": 200, "body": '{"code": 200}'}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        body = json.dumps(json.loads(raw), sort_keys=True, separators=(",", ":")) if raw else None
        with LOCK:
            with open(os.path.join(FOLDER, "requests.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps({"method": self.command, "path": self.path, "body": body}) + "\n")
        rule = answer_for(self.command, self.path)
        time.sleep(rule.get("delay", 0))
        data = rule["body"].encode("utf-8")
        self.send_response(rule["status"])
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_PUT = do_POST = do_DELETE = handle_any


def watch_parent(parent):
    # Ends the mock when the test program that started it is gone, however it ended.
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(os.path.join(FOLDER, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(FOLDER, "port.tmp"), os.path.join(FOLDER, "port"))
server.serve_forever()
