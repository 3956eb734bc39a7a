#!/usr/bin/env python3
"""Drives Chromium through the DevTools protocol over a pipe (--remote-debugging-pipe: JSON
messages ended by a zero byte on descriptors 3 and 4), so that no WebSocket client is needed.

Loads an unpacked extension, opens a page, waits for the extension's service worker and runs
JavaScript in it. Each step is given as a JSON list on the command line; the results are
written as JSON to --out. Every wait is bounded; the browser is always ended.
"""
import argparse
import json
import os
import select
import signal
import subprocess
import sys
import time


def trace(text):
    print("%.3f %s" % (time.monotonic(), text), file=sys.stderr, flush=True)


class Browser:
    def __init__(self, chromium, user_data_dir, extension, headless, log):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [chromium,
                "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-default-browser-check", "--password-store=basic",
                "--user-data-dir=" + user_data_dir,
                "--remote-debugging-pipe", "--enable-unsafe-extension-debugging",
                "--load-extension=" + extension,
                "--disable-extensions-except=" + extension,
                "about:blank"]
        if headless:
            args.insert(1, "--headless=new")

        def child_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
            os.setsid()

        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        preexec_fn=child_fds,
                                        close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def _read_message(self, deadline, waiting_for):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the browser in time to " + waiting_for)
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=20):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_browser, data):]
        deadline = time.monotonic() + timeout
        trace("call " + method)
        while True:
            reply = self._read_message(deadline, method)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, predicate, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if predicate(event):
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline, "an event"))

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def evaluate(browser, session, expression, timeout=20):
    result = browser.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                               "returnByValue": True}, session, timeout)
    if "exceptionDetails" in result:
        raise RuntimeError("script failed: " + json.dumps(result["exceptionDetails"]))
    return result["result"].get("value")


def attach_worker(browser, extension, timeout=40):
    """A session with the extension's running service worker. A worker that was replaced
    while starting leaves a target that never answers: each is probed, and the targets are
    looked up again until one answers."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        targets = browser.call("Target.getTargets")["targetInfos"]
        for target in targets:
            if target["type"] != "service_worker" or \
                    not target["url"].startswith("chrome-extension://" + extension + "/"):
                continue
            try:
                session = browser.call("Target.attachToTarget",
                                       {"targetId": target["targetId"], "flatten": True},
                                       timeout=5)["sessionId"]
                if evaluate(browser, session, "typeof onMenuClicked", timeout=5) == "function":
                    return session
            except (TimeoutError, RuntimeError) as error:
                trace("worker %s did not answer: %s" % (target["targetId"], error))
        time.sleep(0.2)
    raise TimeoutError("the extension's service worker did not answer")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--user-data-dir", required=True)
    parser.add_argument("--extension", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--headful", action="store_true")
    parser.add_argument("--log", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("steps", help="JSON list of [target, expression]; target 'page' or 'worker'")
    args = parser.parse_args()
    steps = json.loads(args.steps)
    results = {"steps": []}
    with open(args.log, "ab") as log:
        browser = Browser(args.chromium, args.user_data_dir, args.extension, not args.headful, log)
        try:
            browser.call("Target.setDiscoverTargets", {"discover": True})
            worker = browser.wait_event(
                lambda e: e.get("method") in ("Target.targetCreated", "Target.targetInfoChanged")
                and e["params"]["targetInfo"]["type"] == "service_worker"
                and e["params"]["targetInfo"]["url"].startswith("chrome-extension://"), timeout=30)
            extension = worker["params"]["targetInfo"]["url"].split("/")[2]
            results["extension"] = extension
            page = browser.call("Target.createTarget", {"url": args.page})
            page_session = browser.call("Target.attachToTarget",
                                        {"targetId": page["targetId"], "flatten": True})["sessionId"]
            deadline = time.monotonic() + 20
            while evaluate(browser, page_session, "document.readyState") != "complete":
                if time.monotonic() > deadline:
                    raise TimeoutError("the page did not load")
                time.sleep(0.05)
            worker_session = attach_worker(browser, extension)
            for target, expression in steps:
                session = page_session if target == "page" else worker_session
                results["steps"].append(evaluate(browser, session, expression, timeout=60))
            results["ok"] = True
        except Exception as error:  # reported to the test, which prints the browser's log
            results["ok"] = False
            results["error"] = str(error)
        finally:
            browser.close()
    with open(args.out, "w") as out:
        json.dump(results, out)
    return 0 if results["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
