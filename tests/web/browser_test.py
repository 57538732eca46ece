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
  rate     over 3 s the demo runs 70.086 passes a second, within 2%, and
           the animation frames of that time advance the picture evenly:
           by the two whole numbers around 70.086 pictures a second over
           the frame rate (1 or 2 at 60 Hz), never more or fewer;
  rate_dpr2   the same at a device pixel ratio of 2;
  rate_large  the same in a 1920x1200 window;
  sharp    the screen, as Chromium composes it, shows the picture in the
           largest 4:3 rectangle of device pixels the window has, centred,
           black around it, scaled nearest neighbour: every source pixel a
           block of whole device pixels of its colour, nothing blended;
  sharp_dpr2  the same at a device pixel ratio of 2;
  hidden   no pass is made while another tab hides the page, and once it is
           shown again the passes go on from the same one at the same rate,
           without a burst.
Each of these also fails on any error in the page's console.

The cases of a page that cannot start each expect the body's state
"failed", one sentence on the page and nothing else shown, and in the
console exactly the page's own error, which holds that sentence, and the
browser's own report of the one request that failed, if one did:
  file          the page opened from disk (file://);
  wasm_missing  a copy of the site without dodeca.wasm (404);
  wasm_500      the server answers 500 for dodeca.wasm;
  wasm_dropped  the server closes the connection for dodeca.wasm unanswered;
  wasm_invalid  a copy of the site whose dodeca.wasm is not WebAssembly;
  js_missing    a copy of the site without dodeca.js (404).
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
import zlib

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


def serve(folder, wasm_fault=None):
    """A static server of `folder` on a free port of 127.0.0.1, in a thread;
    `wasm_fault` ("500" or "drop") is what it does for dodeca.wasm instead of
    serving it."""
    handler = functools.partial(QuietHandler, directory=folder, wasm_fault=wasm_fault)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, wasm_fault=None, **kwargs):
        # The base class handles the request inside its constructor.
        self.wasm_fault = wasm_fault
        super().__init__(*args, **kwargs)

    def do_GET(self):
        if self.path.split("?")[0].endswith(".wasm"):
            time.sleep(WASM_DELAY)
            if self.wasm_fault == "500":
                self.send_error(500, "Internal Server Error")
                return
            if self.wasm_fault == "drop":
                self.close_connection = True
                return
        super().do_GET()

    def log_message(self, *_):
        pass


def start_browser(chromium, profile, window="1024,768", scale=None):
    """Headless Chromium with the fresh profile folder `profile`, a window of
    `window` CSS pixels, the device pixel ratio `scale` if given, and nothing
    of its own on the network; the sandbox is off only where Chromium refuses
    it, as root."""
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     f"--window-size={window}", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    if scale is not None:
        options.add_argument(f"--force-device-scale-factor={scale}")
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
    size = browser.execute_script("return [window.innerWidth, window.innerHeight, window.devicePixelRatio]")
    print(f"a {size[0]}x{size[1]} window at a device pixel ratio of {size[2]}")
    count = "return [performance.now(), Module._dodecaPasses()]"
    start_time, start_passes = browser.execute_script(count)
    time.sleep(3)
    end_time, end_passes = browser.execute_script(count)
    rate = (end_passes - start_passes) * 1000 / (end_time - start_time)
    print(f"{rate:.2f} passes a second")
    if abs(rate - PASSES_A_SECOND) > 0.02 * PASSES_A_SECOND:
        raise Failure(f"{rate:.2f} passes a second, not {PASSES_A_SECOND:.3f} within 2%")
    check_even_frames(browser, start_time, end_time)


def check_even_frames(browser, start_time, end_time):
    """The animation frames between the page's times `start_time` and
    `end_time` each show a picture later than the last by the same whole
    number of pictures, or one more: the ones around the pictures a frame."""
    frames = [f for f in browser.execute_script("return window.dodecaFrames")
              if start_time <= f[0] <= end_time]
    if len(frames) < 20:
        raise Failure(f"only {len(frames)} animation frames in {(end_time - start_time) / 1000:.1f} s")
    steps = [b[1] - a[1] for a, b in zip(frames, frames[1:])]
    interval = (frames[-1][0] - frames[0][0]) / (len(frames) - 1)
    per_frame = PASSES_A_SECOND * interval / 1000
    allowed = {int(per_frame), int(per_frame) + 1}
    counts = {step: steps.count(step) for step in sorted(set(steps))}
    print(f"{len(frames)} frames {interval:.2f} ms apart ({per_frame:.3f} pictures a frame) "
          f"advanced by {counts}")
    if not set(steps) <= allowed:
        raise Failure(f"the frames advance the picture by {counts}, not only by {sorted(allowed)}")


def decode_png(data):
    """The width, height and rows of RGB(A) bytes of an 8-bit PNG without
    interlacing, as Chromium's screenshots are."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("the screenshot is not a PNG")
    position, chunks, header = 8, [], None
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise Failure(f"a PNG of depth {depth}, colour type {colour}, interlace {interlace}")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[i] = (line[i] + near[2]) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def check_sharp(browser, _capture):
    open_page(browser, browser.dodeca_address)
    width, height, ratio = browser.execute_script(
        "return [window.innerWidth, window.innerHeight, window.devicePixelRatio]")
    device_width, device_height = round(width * ratio), round(height * ratio)
    shown_width = min(device_width, device_height * 4 // 3)
    shown_height = min(device_height, shown_width * 3 // 4)
    left, top = (device_width - shown_width) // 2, (device_height - shown_height) // 2
    print(f"{device_width}x{device_height} device pixels; the picture {shown_width}x{shown_height} "
          f"at {left},{top}")
    if shown_width < 2 * WIDTH or shown_height < 2 * HEIGHT:
        raise Failure("the window is too small for the check: every source pixel must be 2 device pixels")
    # Scaled nearest neighbour by 2 or more, every source pixel is a block of
    # at least 2 by 2 device pixels of its colour, so every device pixel has
    # a neighbour of its colour on its row and one on its column; a blended
    # pixel, between two source pixels, has neither.
    shot = base64.b64decode(browser.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})["data"])
    shot_width, shot_height, channels, rows = decode_png(shot)
    if (shot_width, shot_height) != (device_width, device_height):
        raise Failure(f"a screenshot of {shot_width}x{shot_height}, not {device_width}x{device_height}")

    def pixel(x, y):
        return rows[y][x * channels:x * channels + 3]

    lonely, outside = 0, 0
    for y in range(device_height):
        for x in range(device_width):
            here = pixel(x, y)
            if left <= x < left + shown_width and top <= y < top + shown_height:
                row_mate = (x > left and pixel(x - 1, y) == here) or (
                    x + 1 < left + shown_width and pixel(x + 1, y) == here)
                column_mate = (y > top and pixel(x, y - 1) == here) or (
                    y + 1 < top + shown_height and pixel(x, y + 1) == here)
                lonely += not (row_mate and column_mate)
            else:
                outside += here != b"\0\0\0"
    corners = [pixel(x, top) for x in (left, left + shown_width - 1)]
    print(f"{lonely} device pixels without a neighbour of their colour on their row and column, "
          f"{outside} not black around the picture")
    if outside:
        raise Failure(f"{outside} device pixels around the picture are not black")
    if b"\0\0\0" in corners:
        raise Failure(f"the picture's top corners are {corners}: it is not where it should be")
    if lonely:
        raise Failure(f"{lonely} device pixels are blended or smaller than a source pixel")


VISIBILITY_LOG = """
    window.visibilityLog = [];
    document.addEventListener('visibilitychange', function () {
        window.visibilityLog.push([document.visibilityState, performance.now(), Module._dodecaPasses()]);
    });"""


def check_hidden(browser, _capture):
    open_page(browser, browser.dodeca_address)
    browser.execute_script(VISIBILITY_LOG)
    page = browser.current_window_handle
    # A tab opened over it hides the page; switching back shows it again.
    browser.switch_to.new_window("tab")
    time.sleep(2)
    browser.switch_to.window(page)
    shown_time, shown_passes = browser.execute_script("return [performance.now(), Module._dodecaPasses()]")
    time.sleep(3)
    end_time, end_passes = browser.execute_script("return [performance.now(), Module._dodecaPasses()]")
    log = browser.execute_script("return window.visibilityLog")
    if [entry[0] for entry in log] != ["hidden", "visible"]:
        raise Failure(f"the page's visibility went {[entry[0] for entry in log]}, not hidden then visible")
    (_, hidden_at, hidden_passes), (_, visible_at, visible_passes) = log
    print(f"hidden for {(visible_at - hidden_at) / 1000:.2f} s at pass {hidden_passes}; "
          f"pass {visible_passes} when shown")
    if visible_at - hidden_at < 1000:
        raise Failure("the page was hidden for less than a second")
    if visible_passes != hidden_passes:
        raise Failure(f"{visible_passes - hidden_passes} passes made while the page was hidden")
    # Straight after it is shown, the passes are only those of the time since.
    since = (shown_time - visible_at) / 1000
    if shown_passes - visible_passes > since * PASSES_A_SECOND + 2:
        raise Failure(f"{shown_passes - visible_passes} passes in the {since:.3f} s after the page was "
                      "shown: a burst")
    rate = (end_passes - visible_passes) * 1000 / (end_time - visible_at)
    print(f"{rate:.2f} passes a second from the moment it was shown")
    if abs(rate - PASSES_A_SECOND) > 0.02 * PASSES_A_SECOND:
        raise Failure(f"{rate:.2f} passes a second once shown, not {PASSES_A_SECOND:.3f} within 2%")
    check_even_frames(browser, visible_at, end_time)


CASES = {
    "picture": check_picture,
    "key": lambda browser, _capture: check_ending(browser, press_key),
    "click": lambda browser, _capture: check_ending(browser, click_page),
    "rate": check_rate,
    "rate_dpr2": check_rate,
    "rate_large": check_rate,
    "hidden": check_hidden,
    "sharp": check_sharp,
    "sharp_dpr2": check_sharp,
}
# The browser each case needs, where it is not the usual 1024x768 window at
# a device pixel ratio of 1.
BROWSERS = {
    "rate_dpr2": {"scale": 2},
    "sharp_dpr2": {"scale": 2},
    "rate_large": {"window": "1920,1200"},
}

FROM_DISK = ("dodeca cannot run from a page opened as a file: serve its folder with a web server, "
             "for example with scripts/web.sh, and open the address that it prints.")


def not_loaded(file):
    return (f"dodeca could not start: {file} could not be loaded from the server; "
            f"check that the server is running and that its site has {file} beside index.html.")


NOT_WEBASSEMBLY = ("dodeca could not start: the dodeca.wasm on the server is not WebAssembly that this "
                   "page can run; check that the site's dodeca.js and dodeca.wasm come from the same build.")


class Broken:
    """A page that cannot start: how its site is broken, the sentence it must
    show, and the file whose request the browser reports failed, if any."""

    def __init__(self, sentence, failed_file=None, remove=None, replace=None, wasm_fault=None,
                 from_disk=False):
        self.sentence = sentence
        self.failed_file = failed_file
        self.remove = remove
        self.replace = replace
        self.wasm_fault = wasm_fault
        self.from_disk = from_disk


BROKEN = {
    "file": Broken(FROM_DISK, from_disk=True),
    "wasm_missing": Broken(not_loaded("dodeca.wasm"), "dodeca.wasm", remove="dodeca.wasm"),
    "wasm_500": Broken(not_loaded("dodeca.wasm"), "dodeca.wasm", wasm_fault="500"),
    "wasm_dropped": Broken(not_loaded("dodeca.wasm"), "dodeca.wasm", wasm_fault="drop"),
    "wasm_invalid": Broken(NOT_WEBASSEMBLY, replace=("dodeca.wasm", b"<!DOCTYPE html>not here")),
    "js_missing": Broken(not_loaded("dodeca.js"), "dodeca.js", remove="dodeca.js"),
}


def broken_site(site, broken, folder):
    """The site as the case breaks it: the built one, or a copy in `folder`
    without a file or with one replaced."""
    if broken.remove is None and broken.replace is None:
        return site
    copy = os.path.join(folder, "site")
    shutil.copytree(site, copy)
    if broken.remove is not None:
        os.remove(os.path.join(copy, broken.remove))
    if broken.replace is not None:
        name, content = broken.replace
        with open(os.path.join(copy, name), "wb") as f:
            f.write(content)
    return copy


def check_broken(browser, broken):
    browser.get(browser.dodeca_address)
    wait_for(lambda: browser.execute_script("return document.body.dataset.state === 'failed'"),
             20, "the page's state 'failed'")
    message = browser.find_element(By.ID, "message")
    if not message.is_displayed() or message.text != broken.sentence:
        raise Failure(f"the page shows {message.text!r}, not {broken.sentence!r}")
    for other in ("screen", "text"):
        if browser.find_element(By.ID, other).is_displayed():
            raise Failure(f"#{other} is shown beside the sentence")
    errors = console_errors(browser)
    own = [e for e in errors if ("dodeca: " + broken.sentence) in e]
    if len(own) != 1:
        raise Failure(f"the console has {len(own)} errors of the page's own, not 1: " + "; ".join(errors))
    others = [e for e in errors if e not in own]
    expected = 0 if broken.failed_file is None else 1
    if len(others) != expected or not all(broken.failed_file in e for e in others):
        raise Failure(f"the console's other errors are not {expected} for {broken.failed_file}: "
                      + "; ".join(others))


def console_errors(browser):
    return [entry["message"] for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES) + sorted(BROKEN))
    parser.add_argument("--site", required=True, help="the built site: index.html, dodeca.js, dodeca.wasm")
    parser.add_argument("--capture", required=True, help="dodeca-capture, for the pictures to expect")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium",
                        help="the browser (chromium on PATH unless given)")
    args = parser.parse_args(argv)
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print(f"browser_test: no site in {args.site} (is emscripten installed?)", file=sys.stderr)
        return 1
    broken = BROKEN.get(args.case)
    copies = tempfile.mkdtemp(prefix="dodeca-site-")
    server = None
    profile = tempfile.mkdtemp(prefix="dodeca-chromium-")
    browser = None
    try:
        site = args.site if broken is None else broken_site(args.site, broken, copies)
        server = serve(site, None if broken is None else broken.wasm_fault)
        browser = start_browser(args.chromium, profile, **BROWSERS.get(args.case, {}))
        if broken is not None and broken.from_disk:
            browser.dodeca_address = "file://" + os.path.abspath(os.path.join(site, "index.html"))
        else:
            browser.dodeca_address = f"http://127.0.0.1:{server.server_address[1]}/"
        if broken is not None:
            check_broken(browser, broken)
        else:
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
        shutil.rmtree(copies, ignore_errors=True)
        if server is not None:
            server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
