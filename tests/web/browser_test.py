#!/usr/bin/python3
"""A real browser consults the demo on sagrino-web.

Headless Chromium opens the page and types the keys of a whole consultation;
after every step the page's grid text must be the screen that the headless
run of the same keys (sagrino --play) shows. Loopback only.

Usage: browser_test.py SAGRINO-WEB SAGRINO KB.KBS [--screenshot PNG]
Exits 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
# The demo's consultation: (key-script notation for --play, keys for the browser).
STEPS = [
    ("plant", "plant"),
    ("{Enter}", "\ue007"),
    ("{Enter}", "\ue007"),        # the window faces south
    ("y{Enter}", "y\ue007"),      # often away
    ("3{Enter}", "3\ue007"),      # years with houseplants
    ("n{Enter}", "n\ue007"),      # no pets
    ("{Enter}", "\ue007"),        # wishes: flowers
    ("{Esc}", "\ue00c"),          # no more wishes
    ("y{Enter}", "y\ue007"),      # a humid room
]
CONCLUSION = "the houseplant for you: ORCHID"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def start_server(server, kb, work, extra=()):
    proc = subprocess.Popen([server, "--port", "0", *extra, kb], stdout=subprocess.PIPE,
                            stderr=open(os.path.join(work, "server.log"), "w"), text=True)
    line = proc.stdout.readline()
    m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    if not m:
        proc.kill()
        fail("the server printed no address: %r" % line)
    return proc, int(m.group(1))


def stop_server(proc):
    proc.terminate()
    try:
        code = proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail("the server did not stop on SIGTERM")
    if code != 0:
        fail("the server ended with status %d" % code)


def headless_screen(program, kb_dir, script, work):
    keys = os.path.join(work, "keys.txt")
    out = os.path.join(work, "want.txt")
    with open(keys, "w", encoding="utf-8") as f:
        f.write(script)
    subprocess.run([program, "--play=" + keys, "--screen=" + out, "DEMO"], cwd=kb_dir,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    with open(out, encoding="utf-8") as f:
        return normalise(f.read())


def normalise(text):
    return "\n".join(line.rstrip() for line in text.rstrip("\n").split("\n"))


def main():
    args = sys.argv[1:]
    shot = None
    if "--screenshot" in args:
        i = args.index("--screenshot")
        shot = args[i + 1]
        del args[i:i + 2]
    server, program, kb = (os.path.abspath(a) for a in args[:3])
    chromium = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        print("SKIP: python3-selenium is not installed")
        return SKIP
    if not chromium or not driver_path:
        print("SKIP: chromium or chromium-driver is not installed")
        return SKIP

    work = tempfile.mkdtemp(prefix="sagrino-browser-")
    proc, port = start_server(server, kb, work)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=1100,760", "--user-data-dir=" + os.path.join(work, "profile")):
        options.add_argument(a)
    browser = webdriver.Chrome(service=Service(driver_path), options=options)
    try:
        browser.set_page_load_timeout(30)
        browser.get("http://127.0.0.1:%d/" % port)
        kb_dir = os.path.dirname(kb)

        def page_text():
            return browser.execute_script(
                "return document.getElementById('screen').innerText")

        def expect(script):
            want = headless_screen(program, kb_dir, script, work)
            got = ""
            deadline = time.time() + 15
            while time.time() < deadline:
                got = normalise(page_text())
                if got == want:
                    # The text drawn must also be the grid the page holds.
                    held = normalise(browser.execute_script("return sagrinoScreenText()"))
                    if held != want:
                        fail("the page's cells differ from its text")
                    return got
                time.sleep(0.05)
            fail("after keys %r the page shows\n%s\n--- the headless run shows\n%s" %
                 (script, got, want))

        script = ""
        expect(script)
        if browser.execute_script("return document.body.dataset.state") != "open":
            fail("the page is not connected")
        body = browser.find_element("tag name", "body")
        for play, typed in STEPS:
            script += play
            body.send_keys(typed)
            last = expect(script)
        if CONCLUSION not in last:
            fail("no conclusion shown:\n" + last)
        if shot:
            browser.save_screenshot(shot)

        def wait_row(row, text, present=True):
            deadline = time.time() + 10
            while time.time() < deadline:
                line = page_text().split("\n")[row - 1]
                if (text in line) == present:
                    return
                time.sleep(0.05)
            fail("row %d %s %r:\n%s" % (row, "lacks" if present else "still has", text,
                                          page_text()))

        # Esc and a digit at once are a function key: Esc 3 opens the menu,
        # where a visitor finds no editor.
        body.send_keys("\ue00c3")
        wait_row(24, "Consult")
        if "Editor" in page_text().split("\n")[23]:
            fail("the menu offers the editor to a visitor")
        body.send_keys("\ue00c")
        wait_row(24, "Consult", present=False)
        # A phone's keyboard types into the hidden field; its Enter comes as a
        # line break. The Esc it lacks is a button.
        type_on_phone = ("const k = document.getElementById('kbd'); k.value = arguments[0];"
                         "k.dispatchEvent(new InputEvent('input', {data: arguments[0]}));")
        browser.execute_script(type_on_phone, "zz")
        wait_row(22, "zz")
        browser.execute_script(
            "[...document.querySelectorAll('#keys button')].find(b => b.textContent == 'Esc').click()")
        wait_row(22, "zz", present=False)
        browser.execute_script(type_on_phone, "box\n")
        wait_row(25, "BOX is not an object")

        # Colours: the title bar is black on grey, the work area green on black.
        classes = browser.execute_script(
            "return [document.querySelector('#screen div:nth-child(1) span').className,"
            " document.querySelector('#screen div:nth-child(3) span').className]")
        if classes[0].split()[:2] != ["f0", "b7"] or "b0" not in classes[1].split():
            fail("unexpected colours: %r" % classes)
        # The grid fills the window's width at any size.
        for width, height in ((1100, 760), (640, 480)):
            browser.set_window_size(width, height)
            time.sleep(0.3)
            used = browser.execute_script(
                "const r = document.getElementById('screen').getBoundingClientRect();"
                "return [r.width / window.innerWidth, r.height / window.innerHeight]")
            if max(used) < 0.85 or max(used) > 1.0:
                fail("the grid does not fit the %dx%d window: %r" % (width, height, used))
    finally:
        browser.quit()
        stop_server(proc)
        shutil.rmtree(work, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
