#!/usr/bin/python3
"""What presenting dodeca's picture costs the browser, beside the least a
page can do: the renderer's and the GPU process's CPU while dodeca's page
runs, and while a plain page puts a new 320x200 picture on a canvas with
putImageData each animation frame, scaled by CSS (image-rendering:
pixelated) in the same 4:3 shape. Each runs in a fresh headless Chromium,
one after the other, as many rounds as asked, in each window and device
pixel ratio:

    present_bench.py --site build/web/site [--seconds 5] [--rounds 2]

It prints a table of the CPU, in percent of one core, and dodeca's cost
over the plain page's. It is a measurement, not a test: it passes or fails
nothing.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
import browser_test  # noqa: E402  (the tests' server and browser)

PLAIN_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>plain</title>
<style>
  html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
  #screen { position: relative; width: 100vw; height: 100vh; background: #000; }
  #picture { position: absolute; image-rendering: pixelated; }
</style></head>
<body><div id="screen"><canvas id="picture" width="320" height="200"></canvas></div>
<script>
"use strict";
const screen = document.getElementById("screen");
const picture = document.getElementById("picture");
const context = picture.getContext("2d");
const image = context.createImageData(320, 200);
const pixels = new Uint32Array(image.data.buffer);
let frame = 0;
function layOut() {
  const ratio = window.devicePixelRatio || 1;
  const w = Math.round(screen.clientWidth * ratio), h = Math.round(screen.clientHeight * ratio);
  const sw = Math.min(w, Math.floor(h * 4 / 3)), sh = Math.min(h, Math.floor(sw * 3 / 4));
  picture.style.left = Math.floor((w - sw) / 2) / ratio + "px";
  picture.style.top = Math.floor((h - sh) / 2) / ratio + "px";
  picture.style.width = sw / ratio + "px";
  picture.style.height = sh / ratio + "px";
}
function onFrame() {
  ++frame;
  for (let i = 0; i < pixels.length; ++i) {
    pixels[i] = 0xFF000000 | ((i + frame) * 2654435761 >>> 8);
  }
  context.putImageData(image, 0, 0);
  requestAnimationFrame(onFrame);
}
layOut();
document.body.dataset.state = "running";
requestAnimationFrame(onFrame);
</script></body></html>
"""

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def descendants(root):
    """The processes under `root`, by pid, with their command lines."""
    parents, lines = {}, {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
            with open(f"/proc/{name}/cmdline", "rb") as f:
                lines[int(name)] = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        parents[int(name)] = int(stat[stat.rindex(")") + 2:].split()[1])
    found, frontier = {}, [root]
    while frontier:
        pid = frontier.pop()
        for child, parent in parents.items():
            if parent == pid and child not in found:
                found[child] = lines.get(child, "")
                frontier.append(child)
    return found


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return 0.0
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def measure(address, seconds, window, scale):
    """The renderer's and the GPU process's CPU, in percent of a core, over
    `seconds` once the page at `address` runs."""
    profile = tempfile.mkdtemp(prefix="dodeca-bench-")
    browser = browser_test.start_browser(browser_test.shutil.which("chromium") or "/usr/bin/chromium",
                                         profile, window=window, scale=scale)
    try:
        browser.get(address)
        browser_test.wait_for(lambda: browser.execute_script("return document.body.dataset.state === 'running'"),
                              20, "the page to run")
        time.sleep(1.5)
        processes = descendants(browser.service.process.pid)
        renderers = [p for p, line in processes.items() if "--type=renderer" in line]
        gpus = [p for p, line in processes.items() if "--type=gpu-process" in line]
        before = [sum(map(cpu_seconds, renderers)), sum(map(cpu_seconds, gpus))]
        start = time.monotonic()
        time.sleep(seconds)
        after = [sum(map(cpu_seconds, renderers)), sum(map(cpu_seconds, gpus))]
        elapsed = time.monotonic() - start
        return [100 * (a - b) / elapsed for a, b in zip(after, before)]
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", required=True, help="the built site of dodeca")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args(argv)
    plain_folder = tempfile.mkdtemp(prefix="dodeca-plain-")
    with open(os.path.join(plain_folder, "index.html"), "w") as f:
        f.write(PLAIN_PAGE)
    dodeca_server = browser_test.serve(args.site)
    plain_server = browser_test.serve(plain_folder)
    pages = {"plain": f"http://127.0.0.1:{plain_server.server_address[1]}/",
             "dodeca": f"http://127.0.0.1:{dodeca_server.server_address[1]}/"}
    settings = [("1024x768", "1024,768", None), ("1024x768 at ratio 2", "1024,768", 2),
                ("1920x1200", "1920,1200", None)]
    try:
        print("| window | page | renderer | GPU process | both | dodeca / plain |")
        print("|---|---|---:|---:|---:|---:|")
        for label, window, scale in settings:
            results = {"plain": [], "dodeca": []}
            for _ in range(args.rounds):
                for page, address in pages.items():
                    results[page].append(measure(address, args.seconds, window, scale))
            both = {page: statistics.median(r + g for r, g in runs) for page, runs in results.items()}
            for page, runs in results.items():
                renderer = statistics.median(r for r, _ in runs)
                gpu = statistics.median(g for _, g in runs)
                ratio = f"{both['dodeca'] / both['plain']:.2f}" if page == "dodeca" else ""
                print(f"| {label} | {page} | {renderer:.1f}% | {gpu:.1f}% | {both[page]:.1f}% | {ratio} |",
                      flush=True)
    finally:
        dodeca_server.shutdown()
        plain_server.shutdown()
        shutil.rmtree(plain_folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
