#!/usr/bin/env python3
# tests/web/browser_test.py: molk-web used with a real browser. Builds a
# small tree's database with molkdb, starts molk-web on it (127.0.0.1, any
# free port) and Debian's chromium headless, which it drives through the
# browser's debugging pipe (DevTools protocol on file descriptors 3 and 4,
# no network port): it loads the search page, types a name, follows a
# result to the item page, follows a reference to the source page at its
# line, and goes back. A screenshot of each page is written to OUT_DIR
# (kept as test output, never compared).
#   browser_test.py MOLK_WEB MOLKDB OUT_DIR      (exit 77: no chromium)
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
STEP_TIMEOUT = 20  # seconds for any one step

LIB_C = """/* lib.c: a small library */
#include "lib.h"
int helper(int x) { return x + 1; }
int twice(int x) { return helper(x) + helper(x); }
"""


class Browser:
    """One chromium and one page of it, spoken to through the pipe."""

    def __init__(self, profile):
        to_r, self.to_w = os.pipe()
        self.from_r, from_w = os.pipe()

        def fds():  # the pipe's ends may be 3 or 4 already
            high_r, high_w = os.dup(to_r) + 100, os.dup(from_w) + 100
            os.dup2(to_r, high_r)
            os.dup2(from_w, high_w)
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)
            os.set_inheritable(3, True)
            os.set_inheritable(4, True)

        self.proc = subprocess.Popen(
            [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu",
             "--remote-debugging-pipe", "--user-data-dir=" + profile,
             "--no-first-run", "--disable-extensions", "--window-size=1100,800",
             "about:blank"],
            preexec_fn=fds, close_fds=False,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_r)
        os.close(from_w)
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.session = None
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": page["targetId"], "flatten": True})["sessionId"]
        self.call("Page.enable")

    def read_message(self, deadline):
        while b"\0" not in self.buf:
            left = deadline - time.time()
            if left <= 0:
                raise TimeoutError("no answer from chromium")
            import select
            r, _, _ = select.select([self.from_r], [], [], left)
            if r:
                chunk = os.read(self.from_r, 1 << 20)
                if not chunk:
                    raise RuntimeError("chromium ended")
                self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, params=None):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session:
            msg["sessionId"] = self.session
        os.write(self.to_w, json.dumps(msg).encode() + b"\0")
        deadline = time.time() + STEP_TIMEOUT
        while True:
            reply = self.read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method):
        deadline = time.time() + STEP_TIMEOUT
        while True:
            for i, e in enumerate(self.events):
                if e.get("method") == method:
                    del self.events[i]
                    return e
            self.events.append(self.read_message(deadline))

    def js(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return r.get("result", {}).get("value")

    def wait_js(self, expression, what):
        deadline = time.time() + STEP_TIMEOUT
        while time.time() < deadline:
            value = self.js(expression)
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError("timed out waiting for " + what)

    def navigate(self, url):
        self.events.clear()
        self.call("Page.navigate", {"url": url})
        self.wait_event("Page.loadEventFired")

    def click(self, selector):
        """A real mouse click at the middle of the element."""
        box = self.js(f"""(function() {{
            var e = document.querySelector({json.dumps(selector)});
            if (!e) return null;
            e.scrollIntoView({{block: 'center'}});
            var r = e.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2]; }})()""")
        if not box:
            raise AssertionError("nothing to click: " + selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1],
                                                   "button": "left", "clickCount": 1})

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.session = None
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def start_server(molk_web, base, cwd):
    log = open(os.path.join(cwd, "molk-web.log"), "w+")
    proc = subprocess.Popen([molk_web, "--listen", "127.0.0.1:0", base], cwd=cwd,
                            stdout=subprocess.PIPE, stderr=log, text=True)
    line = proc.stdout.readline()  # "molk-web: serving ... on http://127.0.0.1:PORT/"
    if "http://" not in line:
        proc.kill()
        raise AssertionError("molk-web did not start: " + line)
    return proc, line.strip().rsplit(" ", 1)[1]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    molk_web, molkdb, out_dir = sys.argv[1:]
    if not os.access(CHROMIUM, os.X_OK):
        print("no chromium: skipped")
        sys.exit(77)
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        tree = os.path.join(tmp, "tree")
        os.makedirs(os.path.join(tree, "src"))
        os.makedirs(os.path.join(tmp, "db"))
        with open(os.path.join(tree, "src", "lib.c"), "w") as f:
            f.write(LIB_C)
        with open(os.path.join(tree, "src", "lib.h"), "w") as f:
            f.write("int helper(int x);\n")
        with open(os.path.join(tree, "src", "main.c"), "w") as f:
            f.write("int helper(int x);\n" + "\n" * 60 +
                    "int main(void)\n{\n  return helper(1);\n}\n")
        subprocess.run([molkdb, "-q", "--keep-case", "-d", "C=" + tree, "-f",
                        os.path.join(tmp, "db") + "/", "src"], cwd=tree, check=True)
        server, url = start_server(molk_web, os.path.join(tmp, "db") + "/", tmp)
        browser = None
        try:
            browser = Browser(os.path.join(tmp, "profile"))
            # the search page; a name typed into its box
            browser.navigate(url)
            browser.wait_js("document.activeElement && document.activeElement.id == 'q'",
                            "the search box to have the focus")
            browser.call("Input.insertText", {"text": "help"})
            browser.wait_js("!!document.querySelector('#results a.item[href=\"/item/helper\"]')",
                            "the results as one types")
            assert browser.wait_js("location.search.indexOf('q=help') >= 0 && location.search",
                                   "the address to follow the box")
            browser.screenshot(os.path.join(out_dir, "search.png"))
            # a result, to the item page
            browser.events.clear()
            browser.click('#results a.item[href="/item/helper"]')
            browser.wait_event("Page.loadEventFired")
            assert browser.js("location.pathname") == "/item/helper", browser.js("location.href")
            assert browser.js("document.querySelector('h1').textContent") == "helper"
            browser.screenshot(os.path.join(out_dir, "item.png"))
            # a reference, to its line of the source page
            link = 'a.line[href="/source/C/src/main.c#L64"]'
            browser.events.clear()
            browser.click(link)
            browser.wait_event("Page.loadEventFired")
            assert browser.js("location.pathname + location.hash") == "/source/C/src/main.c#L64", \
                browser.js("location.href")
            assert browser.js("document.querySelector(':target') && "
                              "document.querySelector(':target').id") == "L64"
            # the line is in view, and its name links to the item page
            assert browser.js("(function() { var r = document.getElementById('L64')"
                              ".getBoundingClientRect(); return r.top >= 0 && "
                              "r.bottom <= innerHeight; })()"), "line 64 is not in view"
            assert browser.js("document.querySelector('#L64 a.i').getAttribute('href')") == \
                "/item/helper"
            browser.screenshot(os.path.join(out_dir, "source.png"))
            # the back button: the item page again
            browser.events.clear()
            browser.js("history.back()")
            browser.wait_js("location.pathname == '/item/helper'", "the item page after back")
            print("screenshots in " + out_dir)
        finally:
            if browser:
                browser.close()
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()


if __name__ == "__main__":
    main()
