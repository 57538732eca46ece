#!/usr/bin/python3
"""dodeca's web page in Debian's headless Chromium, driven through Selenium,
the site served on 127.0.0.1 as a static folder:

    browser_test.py CASE --site build/web/site --one-file build/web/dodeca.html \
                         --capture build/dodeca-capture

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
  browser_keys  the browser's keys (F5, Ctrl+R, Ctrl+plus, Alt+Left, the
           function keys, any key with Ctrl, Alt or Meta) are let through
           to the browser: the run goes on, the page is not reloaded;
  right_click  a right click, for the context menu, does not end the demo;
           a click then does;
  embedded  in a frame of another page, the click that focuses the frame
           does not end the demo; the next click does;
  hint_move  the hint on how to end the demo is there at the start and goes
           when the pointer moves;
  hint_time  it goes by itself after a few seconds;
  again    after the end, the button starts a new run: its passes count from
           0 and its pictures are dodeca-capture's of those passes;
  again_enter  Enter does the same;
  accessible  the canvas is an image with a name, the text screen a live
           region, the page has a description, and its icon is an image that
           loads.
  noscript  with JavaScript off the page says that it needs it.
Each of these also fails on any error in the page's console, and every
case on any request the server answers 404.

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

The cases of dodeca.html, the page in one file, open a copy of it alone in
a folder of its own from disk (file://), and expect what the served page
does:
  onefile_picture, onefile_key, onefile_click, onefile_hint_move,
  onefile_again, onefile_browser_keys, onefile_noscript
                as picture, key, click, hint_move, again, browser_keys and
                noscript;
  onefile_no_fetch  the page runs and the browser has made no request but
                the one for the page itself: no resource timing entry, no
                other request in its network log;
  onefile_no_webassembly  in a browser without WebAssembly (V8 run
                --jitless), the page fails with its sentence for that;
  onefile_wasm_invalid  a copy whose WebAssembly inside is not WebAssembly
                fails with the sentence that the copy is damaged.
"""

import argparse
import base64
import collections
import functools
import http.server
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chromium.remote_connection import ChromiumRemoteConnection
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

WIDTH, HEIGHT = 320, 200
BANNER = "3D transformations - by Vorbelkind"
# Mode 13h: a 25.175 MHz dot clock, 800 dots by 449 lines.
PASSES_A_SECOND = 25175000 / (800 * 449)
# The server holds dodeca.wasm back this long, so that every case meets the
# page while dodeca.js has loaded and its WebAssembly has not.
WASM_DELAY = 1.0


class Failure(Exception):
    pass


# A page of another site's making that shows dodeca in a frame, as an
# embedding page would; the server answers it at this path.
EMBEDDING_PATH = "/embedding.html"
EMBEDDING_PAGE = b"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>embedding</title>
<link rel="icon" href="data:,"></head>
<body style="margin:0"><p id="outside">Outside the frame.</p>
<iframe id="frame" src="/" width="640" height="480" title="dodeca"></iframe></body></html>
"""


def serve(folder, wasm_fault=None):
    """A static server of `folder` on a free port of 127.0.0.1, in a thread;
    `wasm_fault` ("500" or "drop") is what it does for dodeca.wasm instead of
    serving it. The server's `missing` lists the paths it answered 404."""
    missing = []
    handler = functools.partial(QuietHandler, directory=folder, wasm_fault=wasm_fault, missing=missing)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.missing = missing
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, wasm_fault=None, missing=None, **kwargs):
        # The base class handles the request inside its constructor.
        self.wasm_fault = wasm_fault
        self.missing = missing
        super().__init__(*args, **kwargs)

    def send_error(self, code, *args, **kwargs):
        if code == 404 and self.missing is not None:
            self.missing.append(self.path)
        super().send_error(code, *args, **kwargs)

    def do_GET(self):
        if self.path == EMBEDDING_PATH:
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(EMBEDDING_PAGE)))
            self.end_headers()
            self.wfile.write(EMBEDDING_PAGE)
            return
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


class Chromedriver:
    """chromedriver on a port of 127.0.0.1 that it binds itself (--port=0)
    and names on its standard output. A port chosen free beforehand, as
    Selenium's Service does, may be taken by anyone else before chromedriver
    binds it; the one chromedriver holds cannot. `stop` ends it, and the
    sessions and browsers it still has."""

    STARTED = re.compile(r"ChromeDriver was started successfully on port (\d+)\.")
    # How long chromedriver has to start listening, and then to end.
    START_SECONDS = 30
    STOP_SECONDS = 20
    # chromedriver binds the port it is given for IPv4 and IPv6 both: given
    # 0, it takes the port the first gets for the second too, which another
    # program may hold there, and it ends saying so. Only that failure is
    # tried again, each time on a port chromedriver picks anew.
    COLLISION = "Address already in use"
    TRIES = 5

    def __init__(self, path):
        for attempt in range(self.TRIES):
            self._start(path)
            if self.port is not None:
                return
            said = " / ".join(self.output) or "nothing"
            self.stop()
            if self.COLLISION not in said or attempt + 1 == self.TRIES:
                raise Failure(f"chromedriver named no port in {self.START_SECONDS} s; it said: {said}")

    def _start(self, path):
        self.port = None
        self.output = collections.deque(maxlen=20)
        self.listening = threading.Event()
        try:
            self.process = subprocess.Popen([path, "--port=0"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT)
        except OSError as error:
            raise Failure(f"chromedriver did not start: {error}") from error
        # Its output is read to its end, whatever comes after the port, so
        # that chromedriver never waits on a full pipe.
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.listening.wait(self.START_SECONDS)

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode(errors="replace").rstrip()
            self.output.append(line)
            started = self.STARTED.search(line)
            if started and self.port is None:
                self.port = int(started.group(1))
                self.listening.set()
        # At the end of its output it will name no port any more.
        self.listening.set()

    @property
    def address(self):
        return f"http://127.0.0.1:{self.port}"

    def stop(self):
        if self.process.poll() is None:
            if self.port is None:
                self.process.terminate()
            else:
                # chromedriver's own way to end closes its sessions' browsers
                # first; a proxy of the environment has no part in a
                # loopback request.
                try:
                    urllib.request.build_opener(urllib.request.ProxyHandler({})) \
                        .open(self.address + "/shutdown", timeout=self.STOP_SECONDS).close()
                except OSError:
                    self.process.terminate()
        try:
            self.process.wait(self.STOP_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(self.STOP_SECONDS)


def start_browser(driver, chromium, profile, window="1024,768", scale=None, javascript=True, webassembly=True,
                  network_log=False):
    """Headless Chromium, through the Chromedriver `driver`, with the fresh
    profile folder `profile`, a window of `window` CSS pixels, the device
    pixel ratio `scale` if given, JavaScript off unless `javascript`,
    WebAssembly off unless `webassembly`, its network log kept if
    `network_log`, and nothing of its own on the network; the sandbox is
    off only where Chromium refuses it, as root."""
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     f"--window-size={window}", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    if scale is not None:
        options.add_argument(f"--force-device-scale-factor={scale}")
    if not webassembly:
        # V8 without its compilers has no WebAssembly object, as a browser
        # without WebAssembly has none.
        options.add_argument("--js-flags=--jitless")
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    # The performance log holds the DevTools network events, every request
    # the browser makes.
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"} if network_log
                           else {"browser": "ALL"})
    if not javascript:
        # The content setting, as a user turns it off; WebDriver's own
        # scripts still run.
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    # Chromium's connection, not a plain one, knows the DevTools command
    # that takes the screenshot.
    connection = ChromiumRemoteConnection(driver.address, vendor_prefix="goog", browser_name="chrome",
                                          ignore_proxy=True)
    return webdriver.Remote(command_executor=connection, options=options)


def devtools(browser, command, parameters):
    """The answer of Chromium's DevTools to `command`."""
    return browser.execute("executeCdpCommand", {"cmd": command, "params": parameters})["value"]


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
    check_ended(browser, press)


def check_ended(browser, press):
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
    # The hint lies over the picture's bottom edge at first: a movement of
    # the pointer takes it away, as it does for whoever watches.
    ActionChains(browser).move_to_element(browser.find_element(By.ID, "screen")).perform()
    wait_for(lambda: browser.execute_script(
        "return getComputedStyle(document.getElementById('hint')).visibility === 'hidden'"), 5,
        "the hint to go")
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
    shot = base64.b64decode(devtools(browser, "Page.captureScreenshot", {"format": "png"})["data"])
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


def passes(browser):
    return browser.execute_script("return Module._dodecaPasses()")


def state(browser):
    return browser.execute_script("return document.body.dataset.state")


def wait_for_passes(browser, more, after):
    """Wait until the demo has run `more` passes beyond `after` and check
    that it still runs: a key that ended it would have done so within a
    pass."""
    wait_for(lambda: browser.execute_script(
        f"return Module._dodecaPasses() >= {after + more} || document.body.dataset.state !== 'running'"),
        20, f"{more} more passes")
    if state(browser) != "running":
        raise Failure(f"the demo is {state(browser)!r}, not running, after {passes(browser)} passes")


def wait_for_end(browser):
    wait_for(lambda: browser.execute_script("return document.body.dataset.status"), 5, "the demo's end")


# What the page's listener behind the page's own sees of each key: whether
# the page kept it from the browser (preventDefault).
RECORD_KEYS = """
    window.seenKeys = [];
    window.addEventListener('keydown', function (e) {
        window.seenKeys.push([e.key, e.defaultPrevented]);
    });
    window.notReloaded = true;"""

# Key chords of the browser's: the modifiers held, the key pressed.
BROWSER_KEYS = [
    ((), Keys.F5), ((Keys.CONTROL,), "r"), ((Keys.CONTROL,), "+"), ((Keys.CONTROL,), "="),
    ((Keys.CONTROL,), "-"), ((Keys.CONTROL,), "0"), ((), Keys.F11), ((), Keys.F12), ((), Keys.F1),
    ((Keys.CONTROL,), "w"), ((Keys.ALT,), Keys.LEFT), ((Keys.ALT,), Keys.F4), ((Keys.META,), "r"),
    ((Keys.CONTROL, Keys.SHIFT), "i"), ((Keys.CONTROL,), Keys.TAB), ((Keys.ALT,), "d"), ((), Keys.CONTROL),
    ((), Keys.ALT), ((), Keys.META),
]


def check_browser_keys(browser, _capture):
    open_page(browser, browser.dodeca_address)
    browser.execute_script(RECORD_KEYS)
    for held, key in BROWSER_KEYS:
        before = passes(browser)
        chord = ActionChains(browser)
        for modifier in held:
            chord.key_down(modifier)
        chord.send_keys(key)
        for modifier in reversed(held):
            chord.key_up(modifier)
        chord.perform()
        name = "+".join([repr(m) for m in held] + [repr(key)])
        # A page that the key reloaded would have lost the marker and started
        # over from its first pass.
        if not browser.execute_script(
                "return window.notReloaded === true && "
                "performance.getEntriesByType('navigation')[0].type !== 'reload'"):
            raise Failure(f"{name} reloaded the page")
        wait_for_passes(browser, 10, before)
    seen = browser.execute_script("return window.seenKeys")
    kept = [key for key, prevented in seen if prevented]
    if kept:
        raise Failure(f"the page kept these keys from the browser: {kept}")
    for key in ("F5", "r", "F11", "ArrowLeft"):
        if key not in [k for k, _ in seen]:
            raise Failure(f"no keydown of {key!r} reached the page: {seen}")
    print(f"{len(seen)} keydowns let through, {passes(browser)} passes and running")


def check_right_click(browser, _capture):
    open_page(browser, browser.dodeca_address)
    before = passes(browser)
    ActionChains(browser).context_click(browser.find_element(By.ID, "screen")).perform()
    wait_for_passes(browser, 20, before)
    # Whatever menu the right click opened, the next plain key press or click
    # is the one that ends the demo.
    ActionChains(browser).send_keys(Keys.ESCAPE).perform()
    wait_for_end(browser)
    if state(browser) != "ended":
        raise Failure(f"the state is {state(browser)!r} after a key")


def check_embedded(browser, _capture):
    browser.get(browser.dodeca_address + EMBEDDING_PATH.lstrip("/"))
    frame = browser.find_element(By.ID, "frame")
    browser.switch_to.frame(frame)
    wait_for(lambda: browser.execute_script(
        "return document.body.dataset.state === 'running' && Module._dodecaPictureNumber() >= 3"),
        20, "the frame's third picture")
    if browser.execute_script("return document.hasFocus()"):
        raise Failure("the frame has the focus before any click")
    browser.switch_to.default_content()
    ActionChains(browser).move_to_element(frame).click().perform()
    browser.switch_to.frame(frame)
    wait_for(lambda: browser.execute_script(
        "return document.hasFocus() || document.body.dataset.state !== 'running'"), 5, "the frame's focus")
    if state(browser) != "running":
        raise Failure(f"the click that focused the frame ended the demo: {state(browser)!r}")
    wait_for_passes(browser, 20, passes(browser))
    browser.switch_to.default_content()
    ActionChains(browser).move_to_element(frame).click().perform()
    browser.switch_to.frame(frame)
    wait_for_end(browser)
    if browser.execute_script("return document.body.dataset.status") != "35":
        raise Failure("the second click did not end the demo with status 35")


def hint_shown(browser):
    return browser.find_element(By.ID, "hint").is_displayed()


def check_hint(browser, moved):
    open_page(browser, browser.dodeca_address)
    hint = browser.find_element(By.ID, "hint")
    if not hint.is_displayed() or "key" not in hint.text or "click" not in hint.text:
        raise Failure(f"no hint at the start: shown {hint.is_displayed()}, {hint.text!r}")
    if moved:
        ActionChains(browser).move_to_element_with_offset(browser.find_element(By.ID, "screen"), 10, 10) \
            .move_by_offset(20, 20).perform()
        wait_for(lambda: not hint_shown(browser), 3, "the hint to go after a movement")
    else:
        wait_for(lambda: not hint_shown(browser), 20, "the hint to go by itself")
    if state(browser) != "running":
        raise Failure("the demo ended with its hint")


def latest_picture(browser):
    """The number of passes run and the demo's latest picture as RGBA, read
    in one go, while the demo sleeps between two of its steps. The page
    shows the picture of each animation frame's time, which may be a few
    behind; the one chosen for a time beyond every retrace is the latest."""
    count, encoded = browser.execute_script("""
        Module._dodecaChoosePicture(Infinity);
        const data = new Uint8Array(Module.HEAPU8.buffer, Module._dodecaPicture(), 320 * 200 * 4);
        let text = '';
        for (let i = 0; i < data.length; i += 8192) {
            text += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
        }
        return [Module._dodecaPasses(), btoa(text)];""")
    rgba = base64.b64decode(encoded)
    return count, (rgba[0::4], rgba[1::4], rgba[2::4])


def check_early_picture(browser, captured, run):
    """The run has taken a picture: it is dodeca-capture's of the pass just
    run or of the one before (the page may read it between the retrace and
    the key test), so the run counts its passes as a first run does."""
    wait_for(lambda: browser.execute_script("return Module._dodecaPictureNumber() >= 1"), 10,
             f"the {run} run's first picture")
    count, planes = latest_picture(browser)
    candidates = [n for n in (count - 1, count) if 0 <= n < len(captured)]
    if not any(captured[n] == planes for n in candidates):
        matching = [n for n, picture in enumerate(captured) if picture == planes]
        raise Failure(f"the {run} run's picture after {count} passes is not dodeca-capture's of pass "
                      f"{candidates}; it is that of {matching or 'none'}")
    print(f"the {run} run's picture after {count} passes is dodeca-capture's")
    return count


def check_again(browser, capture, restart):
    captured = [planes for _, planes in captured_pictures(capture, 362)]
    open_page(browser, browser.dodeca_address)
    check_early_picture(browser, captured, "first")
    # The first run goes on far enough that a second run which only went on
    # counting would be told from one that starts over.
    wait_for_passes(browser, 150, 0)
    press_key(browser)
    wait_for_end(browser)
    first_passes = passes(browser)
    again = browser.find_element(By.ID, "again")
    if not again.is_displayed():
        raise Failure("no button to run it again after the end")
    restart(browser)
    wait_for(lambda: state(browser) == "running", 5, "the second run")
    if browser.execute_script("return document.body.dataset.status") is not None:
        raise Failure("the second run still has the first one's status")
    count = check_early_picture(browser, captured, "second")
    if count >= first_passes:
        raise Failure(f"the second run is at pass {count}, the first ended after {first_passes}")
    if not browser.find_element(By.ID, "screen").is_displayed() or browser.find_element(By.ID, "text") \
            .is_displayed() or again.is_displayed():
        raise Failure("the second run does not show the picture alone")
    wait_for_passes(browser, 20, count)
    # It ends as the first one did.
    check_ended(browser, click_page)


def check_accessible(browser, _capture):
    open_page(browser, browser.dodeca_address)
    screen = browser.find_element(By.ID, "screen")
    if screen.get_attribute("role") != "img" or not screen.get_attribute("aria-label"):
        raise Failure("the canvas is not an image with a name")
    name = screen.accessible_name
    if "dodecahedron" not in name:
        raise Failure(f"the canvas's accessible name is {name!r}")
    if browser.find_element(By.ID, "text").get_attribute("aria-live") != "polite":
        raise Failure("the text screen is not a live region")
    description = browser.execute_script(
        "const m = document.querySelector('meta[name=description]'); return m && m.content")
    if not description:
        raise Failure("the page has no description")
    loaded = browser.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const link = document.querySelector('link[rel~=icon]');
        if (!link || link.href === 'data:,') { done('no icon'); return; }
        const image = new Image();
        image.onload = function () { done(image.naturalWidth > 0 ? 'loaded' : 'empty'); };
        image.onerror = function () { done('failed to load'); };
        image.src = link.href;""")
    if loaded != "loaded":
        raise Failure(f"the icon: {loaded}")
    print(f"the canvas is named {name!r}")


def check_noscript(browser, _capture):
    browser.get(browser.dodeca_address)
    sentence = browser.find_element(By.ID, "noscript")
    if not sentence.is_displayed() or "JavaScript" not in sentence.text:
        raise Failure(f"without JavaScript the page shows {sentence.text!r}")
    for other in ("screen", "text", "hint", "message"):
        if browser.find_element(By.ID, other).is_displayed():
            raise Failure(f"#{other} is shown beside the sentence")
    if browser.execute_script("return document.body.dataset.state") is not None:
        raise Failure("the page's script ran")


def check_no_fetch(browser, _capture):
    # The browser's own first page (its new tab page) makes requests of its
    # own; they are over, and read out of the log, before the page is
    # opened, so every request that follows is the page's.
    browser.get("about:blank")
    browser.get_log("performance")
    open_page(browser, browser.dodeca_address)
    # Whatever the program would load late, it would have asked for by then.
    wait_for_passes(browser, 20, passes(browser))
    resources = browser.execute_script(
        "return performance.getEntriesByType('resource').map(function (e) { return e.name; })")
    if resources:
        raise Failure("the page loaded these resources: " + ", ".join(resources))
    requested = []
    for entry in browser.get_log("performance"):
        event = json.loads(entry["message"])["message"]
        if event["method"] == "Network.requestWillBeSent":
            requested.append(event["params"]["request"]["url"])
    if requested != [browser.dodeca_address]:
        raise Failure(f"the browser requested {requested}, not only the page {browser.dodeca_address}")
    print(f"one request, for the page, and {passes(browser)} passes")


def click_again(browser):
    ActionChains(browser).move_to_element(browser.find_element(By.ID, "again")).click().perform()


def press_enter(browser):
    ActionChains(browser).send_keys(Keys.ENTER).perform()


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
    "browser_keys": check_browser_keys,
    "right_click": check_right_click,
    "embedded": check_embedded,
    "hint_move": lambda browser, _capture: check_hint(browser, True),
    "hint_time": lambda browser, _capture: check_hint(browser, False),
    "again": lambda browser, capture: check_again(browser, capture, click_again),
    "again_enter": lambda browser, capture: check_again(browser, capture, press_enter),
    "accessible": check_accessible,
    "noscript": check_noscript,
}
# The browser each case needs, where it is not the usual 1024x768 window at
# a device pixel ratio of 1 with WebAssembly and without a network log.
BROWSERS = {
    "rate_dpr2": {"scale": 2},
    "sharp_dpr2": {"scale": 2},
    "rate_large": {"window": "1920,1200"},
    "onefile_no_webassembly": {"webassembly": False},
    "onefile_no_fetch": {"network_log": True},
}
# The cases of a browser with JavaScript off.
WITHOUT_JAVASCRIPT = {"noscript", "onefile_noscript"}

# The cases of the page in one file: those of the served page it repeats,
# and its own.
ONE_FILE_CASES = {"onefile_" + case: CASES[case]
                  for case in ("picture", "key", "click", "hint_move", "again", "browser_keys", "noscript")}
ONE_FILE_CASES["onefile_no_fetch"] = check_no_fetch

FROM_DISK = ("dodeca cannot run from a page opened as a file: serve its folder with a web server, "
             "for example with scripts/web.sh, and open the address that it prints.")


def not_loaded(file):
    return (f"dodeca could not start: {file} could not be loaded from the server; "
            f"check that the server is running and that its site has {file} beside index.html.")


NOT_WEBASSEMBLY = ("dodeca could not start: the dodeca.wasm on the server is not WebAssembly that this "
                   "page can run; check that the site's dodeca.js and dodeca.wasm come from the same build.")
NO_WEBASSEMBLY = "This browser cannot run WebAssembly, which dodeca needs: open the page in a current browser."
DAMAGED = ("dodeca could not start: the WebAssembly inside this page is damaged; take a whole copy of "
           "dodeca.html, or make one with scripts/web.sh --build-only.")
# The data block of dodeca.html that holds dodeca.wasm in base64.
WASM_BLOCK = re.compile(r'(<script id="dodeca-wasm" type="text/plain">)[A-Za-z0-9+/=]*(</script>)')


def not_webassembly_inside(page):
    """The page in one file with bytes in its WebAssembly's place that are
    not WebAssembly."""
    replaced, count = WASM_BLOCK.subn(
        lambda m: m.group(1) + base64.b64encode(b"<!DOCTYPE html>not here").decode() + m.group(2), page)
    if count != 1:
        raise Failure(f"dodeca.html has {count} blocks of WebAssembly, not 1")
    return replaced


class Broken:
    """A page that cannot start: how its site is broken, the sentence it must
    show, and the file whose request the browser reports failed, if any."""

    def __init__(self, sentence, failed_file=None, remove=None, replace=None, wasm_fault=None,
                 from_disk=False, damage=None):
        self.sentence = sentence
        self.failed_file = failed_file
        self.remove = remove
        self.replace = replace
        self.wasm_fault = wasm_fault
        self.from_disk = from_disk
        # How the case changes the text of the page in one file.
        self.damage = damage


BROKEN = {
    "file": Broken(FROM_DISK, from_disk=True),
    "wasm_missing": Broken(not_loaded("dodeca.wasm"), "dodeca.wasm", remove="dodeca.wasm"),
    "wasm_500": Broken(not_loaded("dodeca.wasm"), "dodeca.wasm", wasm_fault="500"),
    "wasm_dropped": Broken(not_loaded("dodeca.wasm"), "dodeca.wasm", wasm_fault="drop"),
    "wasm_invalid": Broken(NOT_WEBASSEMBLY, replace=("dodeca.wasm", b"<!DOCTYPE html>not here")),
    "js_missing": Broken(not_loaded("dodeca.js"), "dodeca.js", remove="dodeca.js"),
    "onefile_no_webassembly": Broken(NO_WEBASSEMBLY),
    "onefile_wasm_invalid": Broken(DAMAGED, damage=not_webassembly_inside),
}


def is_one_file_case(case):
    return case.startswith("onefile_")


def one_file_copy(one_file, folder, damage=None):
    """A copy of the page in one file, alone in a folder of its own under
    `folder`, as the case changes it: so it has nothing beside it to load."""
    with open(one_file, encoding="utf-8") as f:
        page = f.read()
    if damage is not None:
        page = damage(page)
    alone = os.path.join(folder, "alone")
    os.mkdir(alone)
    copy = os.path.join(alone, "dodeca.html")
    with open(copy, "w", encoding="utf-8", newline="") as f:
        f.write(page)
    return copy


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
    parser.add_argument("case", choices=sorted(CASES) + sorted(ONE_FILE_CASES) + sorted(BROKEN))
    parser.add_argument("--site", required=True, help="the built site: index.html, dodeca.js, dodeca.wasm")
    parser.add_argument("--one-file", help="the page in one file, dodeca.html, for the cases onefile_*")
    parser.add_argument("--capture", required=True, help="dodeca-capture, for the pictures to expect")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium",
                        help="the browser (chromium on PATH unless given)")
    args = parser.parse_args(argv)
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print(f"browser_test: no site in {args.site} (is emscripten installed?)", file=sys.stderr)
        return 1
    if is_one_file_case(args.case) and not (args.one_file and os.path.isfile(args.one_file)):
        print(f"browser_test: no page in one file at {args.one_file} (is emscripten installed?)",
              file=sys.stderr)
        return 1
    broken = BROKEN.get(args.case)
    copies = tempfile.mkdtemp(prefix="dodeca-site-")
    server = None
    profile = tempfile.mkdtemp(prefix="dodeca-chromium-")
    driver = None
    browser = None
    status = 0
    try:
        site = args.site if broken is None else broken_site(args.site, broken, copies)
        server = serve(site, None if broken is None else broken.wasm_fault)
        driver = Chromedriver(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        browser = start_browser(driver, args.chromium, profile,
                                javascript=args.case not in WITHOUT_JAVASCRIPT, **BROWSERS.get(args.case, {}))
        if is_one_file_case(args.case):
            page = one_file_copy(args.one_file, copies, None if broken is None else broken.damage)
            browser.dodeca_address = pathlib.Path(page).resolve().as_uri()
        elif broken is not None and broken.from_disk:
            browser.dodeca_address = "file://" + os.path.abspath(os.path.join(site, "index.html"))
        else:
            browser.dodeca_address = f"http://127.0.0.1:{server.server_address[1]}/"
        if broken is not None:
            check_broken(browser, broken)
        else:
            ONE_FILE_CASES.get(args.case, CASES.get(args.case))(browser, args.capture)
            errors = console_errors(browser)
            if errors:
                raise Failure("the console has errors: " + "; ".join(errors))
            if server.missing:
                raise Failure("the server answered 404 for " + ", ".join(server.missing))
    except (Failure, WebDriverException) as failure:
        print(f"browser_test {args.case}: {failure}", file=sys.stderr)
        status = 1
    finally:
        # chromedriver is stopped even when the browser's end fails, and
        # only then are the folders the browser used taken away.
        try:
            if browser is not None:
                browser.quit()
        finally:
            if driver is not None:
                driver.stop()
            shutil.rmtree(profile, ignore_errors=True)
            shutil.rmtree(copies, ignore_errors=True)
            if server is not None:
                server.shutdown()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
