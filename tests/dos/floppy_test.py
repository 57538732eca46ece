#!/usr/bin/env python3
"""DODECA.IMG booted in QEMU with no DOS, headless, its monitor on a
socket of this test's own.

  floppy_test.py CASE DOS_DIR MAKE_FLOPPY CAPTURE

CASE is a row of CASES below. DOS_DIR holds DODECA.IMG and the DOS
programs; MAKE_FLOPPY is dodeca-make-floppy, which makes the image of a
test program; CAPTURE is dodeca-capture, whose pictures the screen must
show. The guest is paused for each screendump, and every one taken while
the demo runs must be one of the capture's 361 passes exactly, each VGA
pixel a whole block of the dump. A key sent through the monitor ends the
demo; the text screen's rows are read from video memory; another key
starts the machine again, which boots into the demo again. Where a case
changes what the BIOS reports, QEMU's GDB stub does it before the boot
sector runs.
"""

import hashlib
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 320, 200
CAPTURE_PASSES = 361
PRESS_KEY = "press a key to start again"
BANNER = "3D transformations - by Vorbelkind"

# QEMU's VGA widens a 6-bit DAC value v to 8 bits as (v << 2) with v's low
# bit copied into the two low bits: 45 shows as 183, 50 as 200, 55 as 223
# (read from its screendumps of the demo, under -vga std and -vga cirrus).
# dodeca-capture widens as (v << 2) | (v >> 4), which keeps v in the top six
# bits.
def widen_as_qemu(v):
    return (v << 2) | (3 if v & 1 else 0)


CAPTURE_TO_QEMU = bytes(widen_as_qemu(c >> 2) for c in range(256))

ENDED = [BANNER, "errorlevel 35, " + PRESS_KEY]
BROKEN = ["ended by Ctrl-C or Ctrl-Break, " + PRESS_KEY]
SHORT_OF_MEMORY = ["DODECA needs 64 KB of free conventional memory.", "errorlevel 2, " + PRESS_KEY]


def case(vga="std", drive="floppy", program=None, key="spc", demo=True, rows=ENDED, top=True, memory_kb=None):
    """A run: the VGA QEMU emulates; the drive the image is in; the program
    on the floppy (None for the build's DODECA.IMG itself); the key that
    ends the demo; whether the demo's pictures show first; the rows the
    text screen holds at the end, from its top (a mode set cleared it) or
    under what the BIOS printed; the conventional memory that the BIOS is
    made to report (its word at 0040:0013), or None for QEMU's own."""
    return dict(vga=vga, drive=drive, program=program, key=key, demo=demo, rows=rows, top=top,
                memory_kb=memory_kb)


CASES = {
    "std": case(),
    "cirrus": case(vga="cirrus"),
    # A BIOS that boots a USB stick as a hard disk gives it a hard disk's
    # geometry, which the boot sector asks the BIOS for.
    "hard-disk": case(drive="disk"),
    # The break handler gives the text mode back and asks for the end; no
    # banner is printed.
    "ctrl-c": case(key="ctrl-c", rows=BROKEN),
    # Ctrl-Break: the BIOS calls interrupt 1Bh and leaves a zero word.
    "ctrl-break": case(key="ctrl-pause", rows=BROKEN),
    # DODSNAP.COM with no number on its command line writes the adapter's
    # state to files at the end of its first pass: the loader has no file
    # functions, and says which one the program asked for.
    "missing-function": case(program="DODSNAP.COM", demo=False, rows=["DOS function 3Ch is missing.", PRESS_KEY]),
    # The program's segment starts at 64 KB: with 128 KB of conventional
    # memory it has the whole of it, with a kilobyte less its own check
    # says so, in text mode, under the BIOS's lines.
    "memory-128k": case(memory_kb=128),
    "memory-127k": case(memory_kb=127, demo=False, rows=SHORT_OF_MEMORY, top=False),
}


class GdbStub:
    """Just enough of QEMU's GDB stub to stop the guest where the boot
    sector starts and change a word of memory there."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.settimeout(30)
        self.sock.connect(path)
        self.pending = b""

    def send(self, data):
        self.sock.sendall(b"$%s#%02x" % (data, sum(data) & 0xFF))

    def reply(self):
        # Each reply is $DATA#CC; acknowledgements (+) come between them.
        while True:
            start = self.pending.find(b"$")
            end = self.pending.find(b"#", start + 1) if start >= 0 else -1
            if end >= 0 and len(self.pending) >= end + 3:
                data = self.pending[start + 1:end]
                self.pending = self.pending[end + 3:]
                self.sock.sendall(b"+")
                return data
            received = self.sock.recv(4096)
            if not received:
                raise RuntimeError("QEMU's GDB stub closed")
            self.pending += received

    def command(self, data):
        self.send(data)
        return self.reply()

    def set_memory_at_boot(self, address, value):
        """Run the machine to the boot sector's first instruction at
        0000:7C00, after the BIOS's start-up, write the word, and let it
        go on."""
        self.command(b"?")
        if self.command(b"Z0,7c00,1") != b"OK":
            raise RuntimeError("QEMU's GDB stub took no breakpoint")
        self.send(b"c")
        if not self.reply().startswith(b"T05"):
            raise RuntimeError("the guest did not stop at the boot sector")
        word = b"%02x%02x" % (value & 0xFF, value >> 8)
        if self.command(b"M%x,2:%s" % (address, word)) != b"OK":
            raise RuntimeError("QEMU's GDB stub wrote no memory")
        self.command(b"z0,7c00,1")
        self.send(b"D")
        self.reply()


class Monitor:
    """QEMU's human monitor: a command, then everything up to the prompt."""

    PROMPT = b"(qemu) "

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.settimeout(30)
        self.sock.connect(path)
        self.pending = b""
        self.read_reply()

    def read_reply(self):
        while not self.pending.endswith(self.PROMPT):
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError("QEMU's monitor closed")
            self.pending += data
        reply, self.pending = self.pending, b""
        # The monitor echoes the command with line-editing sequences.
        return re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", reply).decode("latin-1")

    def command(self, text):
        self.sock.sendall(text.encode() + b"\n")
        return self.read_reply()


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not match:
        raise RuntimeError(f"{path} is not a binary PPM with 8-bit values")
    return int(match.group(1)), int(match.group(2)), data[match.end():]


def shrink_to_vga(width, height, rgb):
    """The 320x200 picture of a dump in which each VGA pixel is a uniform
    block, or None with the reason when it is not."""
    if width % WIDTH or height % HEIGHT:
        return None, f"the dump is {width}x{height}, not a whole multiple of {WIDTH}x{HEIGHT}"
    sx, sy = width // WIDTH, height // HEIGHT
    stride = width * 3
    rows = []
    for y in range(HEIGHT):
        line = rgb[y * sy * stride:(y * sy + 1) * stride]
        for k in range(1, sy):
            if rgb[(y * sy + k) * stride:(y * sy + k + 1) * stride] != line:
                return None, f"VGA row {y} is not {sy} equal rows of the dump"
        pixels = [line[x * sx * 3:x * sx * 3 + 3] for x in range(WIDTH)]
        if b"".join(p * sx for p in pixels) != line:
            return None, f"VGA row {y} is not made of blocks {sx} pixels wide"
        rows.append(b"".join(pixels))
    return b"".join(rows), None


def load_capture_passes(capture, work):
    """The capture's pictures widened as QEMU widens: digest -> pass, and
    the 6-bit pictures for telling a picture from a widening."""
    ppm = os.path.join(work, "passes.ppm")
    subprocess.run([capture, "--passes", str(CAPTURE_PASSES), "--ppm", ppm],
                   check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    with open(ppm, "rb") as f:
        data = f.read()
    header = b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT)
    size = len(header) + WIDTH * HEIGHT * 3
    if len(data) != size * CAPTURE_PASSES:
        raise RuntimeError(f"dodeca-capture gave {len(data)} bytes of PPM, not {CAPTURE_PASSES} pictures")
    by_digest, top_bits = {}, {}
    to_six = bytes(c >> 2 for c in range(256))
    for n in range(CAPTURE_PASSES):
        picture = data[n * size + len(header):(n + 1) * size]
        by_digest.setdefault(hashlib.sha256(picture.translate(CAPTURE_TO_QEMU)).digest(), n)
        top_bits.setdefault(hashlib.sha256(picture.translate(to_six)).digest(), n)
    return by_digest, top_bits


def read_text_rows(monitor, rows):
    """The first rows of the 80-column text screen: characters at the even
    bytes from B8000h, attributes at the odd."""
    reply = monitor.command(f"xp /{rows * 160}xb 0xb8000")
    values = []
    for line in reply.splitlines():
        match = re.match(r"^[0-9a-f]+: ((?:0x[0-9a-f]{2} ?)+)$", line.strip())
        if match:
            values += [int(v, 16) for v in match.group(1).split()]
    if len(values) != rows * 160:
        raise RuntimeError(f"the monitor's xp gave {len(values)} bytes, not {rows * 160}:\n{reply}")
    text = bytes(values[0::2]).decode("cp437")
    return [text[r * 80:(r + 1) * 80].rstrip() for r in range(rows)]


# The image as a floppy, read-only; as the first hard disk, whose writes
# (none are made) would go to a temporary file.
DRIVES = {
    "floppy": lambda image: ["-drive", f"if=floppy,format=raw,readonly=on,file={image}", "-boot", "a"],
    "disk": lambda image: ["-drive", f"if=ide,format=raw,snapshot=on,file={image}", "-boot", "c"],
}


class Run:
    def __init__(self, work, image, vga, drive, reboot, memory_kb):
        self.work = work
        self.socket_path = os.path.join(work, "monitor")
        gdb_path = os.path.join(work, "gdb")
        # The guest waits at its first instruction for the stub to let it go.
        stub = [] if memory_kb is None else ["-S", "-gdb", f"unix:{gdb_path},server=on,wait=off"]
        self.log_path = os.path.join(work, "qemu.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                ["qemu-system-i386", "-nodefaults", "-machine", "pc", "-accel", "tcg", "-m", "16",
                 "-display", "none", "-vga", vga,
                 *DRIVES[drive](image),
                 "-monitor", f"unix:{self.socket_path},server=on,wait=off",
                 *([] if reboot else ["-no-reboot"]), *stub],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while not os.path.exists(self.socket_path):
            if self.process.poll() is not None or time.monotonic() > deadline:
                with open(self.log_path, errors="replace") as log:
                    raise RuntimeError("QEMU did not start: " + log.read())
            time.sleep(0.05)
        self.monitor = Monitor(self.socket_path)
        self.dumps = 0
        if memory_kb is not None:
            GdbStub(gdb_path).set_memory_at_boot(0x413, memory_kb)

    def screendump(self):
        """The screen with the guest paused: width, height, RGB bytes."""
        self.dumps += 1
        path = os.path.join(self.work, f"dump{self.dumps}.ppm")
        self.monitor.command("stop")
        self.monitor.command(f"screendump {path}")
        self.monitor.command("cont")
        return read_ppm(path)

    def close(self):
        try:
            self.monitor.command("quit")
        except (OSError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def match_pass(dump, passes):
    """The capture's pass that the dump shows exactly, or None and why."""
    by_digest, top_bits = passes
    picture, reason = shrink_to_vga(*dump)
    if picture is None:
        return None, reason
    found = by_digest.get(hashlib.sha256(picture).digest())
    if found is not None:
        return found, None
    six = picture.translate(bytes(c >> 2 for c in range(256)))
    near = top_bits.get(hashlib.sha256(six).digest())
    if near is not None:
        return None, f"the dump is pass {near} with other low bits than the widening expected"
    return None, "the dump is none of the capture's passes"


def wait_for_demo(run, passes, seconds):
    """The first dump that is one of the passes, once the demo draws."""
    deadline = time.monotonic() + seconds
    reason = "nothing dumped"
    while time.monotonic() < deadline:
        found, reason = match_pass(run.screendump(), passes)
        if found is not None:
            return found
        time.sleep(0.2)
    raise RuntimeError(f"no picture of the demo within {seconds} s: {reason}")


def find_rows(screen, expected, top):
    """Where the expected rows stand on the screen, with an empty row under
    them: at the top, or anywhere when top is False; else None."""
    starts = [0] if top else range(len(screen) - len(expected))
    for start in starts:
        if screen[start:start + len(expected)] == expected and screen[start + len(expected)] == "":
            return start
    return None


def wait_for_rows(run, expected, top, seconds):
    deadline = time.monotonic() + seconds
    screen = []
    while time.monotonic() < deadline:
        screen = read_text_rows(run.monitor, 25)
        if find_rows(screen, expected, top) is not None:
            return
        time.sleep(0.2)
    where = "at its top" if top else "anywhere"
    raise RuntimeError("the text screen holds\n  " + "\n  ".join(repr(r) for r in screen if r) +
                       f"\nnot, {where} and with an empty row under them,\n  " +
                       "\n  ".join(repr(r) for r in expected))


def run_case(name, dos_dir, make_floppy, capture, work):
    c = CASES[name]
    image = os.path.join(dos_dir, "DODECA.IMG")
    if c["program"] is not None:
        image = os.path.join(work, "TEST.IMG")
        subprocess.run([make_floppy, os.path.join(dos_dir, "BOOT.BIN"), os.path.join(dos_dir, "LOADER.BIN"),
                        os.path.join(dos_dir, c["program"]), image], check=True)
    passes = load_capture_passes(capture, work)
    # A program that ends at once after the restart would show the same
    # screen again before it could be seen to change, and a machine made to
    # report less memory reports all of it after the restart: there QEMU
    # ends at the reset instead of starting the machine again.
    restart_seen = c["demo"] and c["memory_kb"] is None
    run = Run(work, image, c["vga"], c["drive"], reboot=restart_seen, memory_kb=c["memory_kb"])
    try:
        if c["demo"]:
            seen = [wait_for_demo(run, passes, 60)]
            # QEMU's retrace bit toggles on every read, so the demo runs far
            # faster than 70 Hz: a few tenths of a second apart, the passes
            # differ.
            for _ in range(5):
                time.sleep(0.3)
                found, reason = match_pass(run.screendump(), passes)
                if found is None:
                    raise RuntimeError(f"dump {run.dumps} while the demo runs: {reason}")
                seen.append(found)
            if len(set(seen)) < 2:
                raise RuntimeError(f"the demo did not move: every dump shows pass {seen[0]}")
            print(f"passes shown: {seen}")
            run.monitor.command(f"sendkey {c['key']}")
        wait_for_rows(run, c["rows"], c["top"], 30)
        # The key that ended the demo is dropped; the next one restarts
        # the machine, which boots into the demo again.
        time.sleep(0.5)
        run.monitor.command("sendkey ret")
        if restart_seen:
            wait_for_demo(run, passes, 60)
        else:
            try:
                run.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                raise RuntimeError("the machine did not reset after the key") from None
    finally:
        run.close()


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in CASES:
        print("usage: floppy_test.py {%s} DOS_DIR MAKE_FLOPPY CAPTURE" % "|".join(CASES), file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as work:
        try:
            run_case(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], work)
        except (RuntimeError, OSError, subprocess.SubprocessError) as error:
            print(f"FAIL {sys.argv[1]}: {error}")
            return 1
    print(f"PASS {sys.argv[1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
