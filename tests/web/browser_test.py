#!/usr/bin/python3
"""dodeca's web page in Debian's headless Chromium, driven through Selenium,
the site served on 127.0.0.1 as a static folder:

    browser_test.py CASE --site build/web/site --capture build/dodeca-capture

CASE is one of:
  picture  the picture on the page, read back at 320x200, is one that
           dodeca-capture shows in some pass, pixel for pixel;
  key      a key press ends the demo: the text screen shows the banner and
           status 35;
  click    a click on the page does the same;
  rate     over 3 s the demo runs 70.086 passes a second, within 2%.
Every case also fails on an error in the page's console.
"""

import argparse
import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

WIDTH, HEIGHT = 320, 200
BANNER = "3D transformations - by Vorbelkind"
# Mode 13h: a 25.175 MHz dot clock, 800 dots by 449 lines.
PASSES_A_SECOND = 25175000 / (800 * 449)
# The server holds dodeca.wasm back this long, so that every case meets the
# page while dodeca.js has loaded and its WebAssembly has not.
WASM_DELAY = 1.0


class Failure(Exception):
    pass


def serve(folder):
    """A static server of `folder` on a free port of 127.0.0.1, in a thread."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.split("?")[0].endswith(".wasm"):
            time.sleep(WASM_DELAY)
        super().do_GET()

    def log_message(self, *_):
        pass


def start_browser(chromium, profile):
    """Headless Chromium with the fresh profile folder `profile` and nothing
    of its own on the network; the sandbox is off only where Chromium refuses
    it, as root."""
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--window-size=1024,768", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(driver), options=options)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise Failure(f"waited {seconds} s for {what}")


def open_page(browser, address):
    # Module's functions may be called only once the page says it runs:
    # before that they exist, but the WebAssembly behind them does not.
    browser.get(address)
    wait_for(lambda: browser.execute_script(
        "return document.body.dataset.state === 'running' && Module._dodecaPictureNumber() >= 3"),
        20, "the page's third picture")


def shown_picture(browser):
    """The page's latest picture as 320x200 RGBA bytes."""
    encoded = browser.execute_script("""
        const data = document.getElementById('picture').getContext('2d')
            .getImageData(0, 0, 320, 200).data;
        let text = '';
        for (let i = 0; i < data.length; i += 8192) {
            text += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
        }
        return btoa(text);""")
    return base64.b64decode(encoded)


def captured_pictures(capture, passes):
    """Every picture dodeca-capture shows over `passes` passes, as separate
    red, green and blue planes, in the DAC's colours widened from 6 bits to 8
    as (v << 2) | (v >> 4)."""
    with tempfile.TemporaryDirectory() as folder:
        raw, dac = os.path.join(folder, "raw"), os.path.join(folder, "dac")
        done = subprocess.run([capture, "--passes", str(passes), "--raw", raw, "--dac", dac],
                              capture_output=True, check=False)
        if done.returncode != 35:
            raise Failure(f"dodeca-capture gave status {done.returncode}: {done.stderr.decode()}")
        with open(raw, "rb") as f:
            pictures = f.read()
        with open(dac, "rb") as f:
            entries = f.read()
    widen = [(v << 2) | (v >> 4) for v in range(64)]
    tables = [bytes(widen[entries[3 * i + c] & 0x3F] for i in range(256)) for c in range(3)]
    size = WIDTH * HEIGHT
    for n in range(passes):
        indices = pictures[n * size:(n + 1) * size]
        yield n, tuple(indices.translate(table) for table in tables)


def check_picture(browser, capture):
    open_page(browser, browser.dodeca_address)
    rgba = shown_picture(browser)
    if len(rgba) != WIDTH * HEIGHT * 4:
        raise Failure(f"the picture has {len(rgba)} bytes")
    planes = (rgba[0::4], rgba[1::4], rgba[2::4])
    if planes[2] == bytes(WIDTH * HEIGHT):
        raise Failure("the picture has no blue at all: no solid drawn")
    # The cycle is 360 passes; two more cover its ends.
    for n, expected in captured_pictures(capture, 362):
        if expected == planes:
            print(f"the page shows dodeca-capture's picture of pass {n}")
            return
    raise Failure("the page's picture is none of dodeca-capture's 362")


def check_ending(browser, press):
    open_page(browser, browser.dodeca_address)
    press(browser)
    wait_for(lambda: browser.execute_script("return document.body.dataset.status"), 5, "the demo's end")
    status = browser.execute_script("return document.body.dataset.status")
    text = browser.find_element(By.ID, "text").text
    if status != "35":
        raise Failure(f"status {status}, not 35")
    if not text.startswith(BANNER + "\n") or "status 35" not in text:
        raise Failure(f"the text screen shows {text!r}")
    if browser.find_element(By.ID, "screen").is_displayed():
        raise Failure("the picture is still shown after the return to text mode")


def press_key(browser):
    ActionChains(browser).send_keys(" ").perform()


def click_page(browser):
    ActionChains(browser).move_to_element(browser.find_element(By.ID, "screen")).click().perform()


def check_rate(browser, _capture):
    open_page(browser, browser.dodeca_address)
    count = "return [performance.now(), Module._dodecaPasses()]"
    start_time, start_passes = browser.execute_script(count)
    time.sleep(3)
    end_time, end_passes = browser.execute_script(count)
    rate = (end_passes - start_passes) * 1000 / (end_time - start_time)
    print(f"{rate:.2f} passes a second")
    if abs(rate - PASSES_A_SECOND) > 0.02 * PASSES_A_SECOND:
        raise Failure(f"{rate:.2f} passes a second, not {PASSES_A_SECOND:.3f} within 2%")


CASES = {
    "picture": check_picture,
    "key": lambda browser, _capture: check_ending(browser, press_key),
    "click": lambda browser, _capture: check_ending(browser, click_page),
    "rate": check_rate,
}


def console_errors(browser):
    return [entry["message"] for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--site", required=True, help="the built site: index.html, dodeca.js, dodeca.wasm")
    parser.add_argument("--capture", required=True, help="dodeca-capture, for the pictures to expect")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium",
                        help="the browser (chromium on PATH unless given)")
    args = parser.parse_args(argv)
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print(f"browser_test: no site in {args.site} (is emscripten installed?)", file=sys.stderr)
        return 1
    server = serve(args.site)
    profile = tempfile.mkdtemp(prefix="dodeca-chromium-")
    browser = None
    try:
        browser = start_browser(args.chromium, profile)
        browser.dodeca_address = f"http://127.0.0.1:{server.server_address[1]}/"
        CASES[args.case](browser, args.capture)
        errors = console_errors(browser)
        if errors:
            raise Failure("the console has errors: " + "; ".join(errors))
    except (Failure, WebDriverException) as failure:
        print(f"browser_test {args.case}: {failure}", file=sys.stderr)
        return 1
    finally:
        if browser is not None:
            browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
        server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
