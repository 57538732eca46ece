#!/usr/bin/env python3
"""dodeca on a pty of this test's own, whose other side this script plays as
the terminal: it reads what dodeca writes, answers its questions as the
case says (in pieces, late, malformed, over a slow link), stops reading
when the case says so, and then ends the run by a key or a signal.

  answering_terminal_test.py CASE DODECA

CASE is a row of CASES below. Each checks that the run does not end before
the key or the signal, that it ends after it (within a few seconds, even
when the terminal has stopped reading), with status 35 and the banner after
the screen's restoring for a key, or by the signal; that the tty's mode and
its file status flags are as they were; and that the next reader of the tty
finds nothing of an answer there, only the key left for the shell: what is
left on the tty is read once the terminal has delivered every answer it
still owed, a second after the end (a terminal that stopped reading then
answers too what it reads of the tty's queue only after the end, which
dodeca cannot take back).
"""

import collections
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

BANNER = b"3D transformations - by Vorbelkind"
RESTORED = b"\x1b[?1049l"
HALF_BLOCK = "\u2580".encode()
SIXEL_START = b"\x1bP0;1;0q"

# The questions dodeca asks, as it writes them.
DEVICE_ATTRIBUTES = b"\x1b[c"
QUESTIONS = {
    "kitty": b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\",
    "registers": b"\x1b[?1;1;0S",
    "geometry": b"\x1b[?2;1;0S",
    "size": b"\x1b[14t",
    "attributes": DEVICE_ATTRIBUTES,
}

# How terminals answer them (a question left out is not answered). The
# text area is 800 by 480 pixels, as the pty says too.
SIXEL_XTERM = {
    "registers": b"\x1b[?1;0;256S",
    "geometry": b"\x1b[?2;0;800;480S",
    "size": b"\x1b[4;480;800t",
    "attributes": b"\x1b[?63;1;2;4;6;9;15;16;22;28c",
}
PLAIN_XTERM = {
    "registers": b"\x1b[?1;3S",
    "geometry": b"\x1b[?2;3S",
    "size": b"\x1b[4;480;800t",
    "attributes": b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
}
SILENT = {}

Case = collections.namedtuple(
    "Case",
    [
        "options",  # dodeca's arguments
        "answers",  # how the terminal answers
        "shows",  # sixel or blocks: what dodeca is to draw
        "start_delay",  # seconds before the answers to the first questions
        "pieces",  # "start" or "pictures": those device attributes come in 3 pieces 60 ms apart
        "link_delay",  # seconds each way between dodeca and the terminal
        "stall_at",  # seconds from the start when the terminal stops reading, or None
        "ending",  # "key", "sigterm" or "sighup"
        # Seconds from the start; ("answer", N): just after the Nth answer to
        # the device attributes arrives; ("asked", S): S seconds after the
        # first request for them was read.
        "ending_at",
    ],
    defaults=[[], SIXEL_XTERM, "sixel", 0.0, None, 0.0, None, "key", 3.0],
)


def with_answer(name, answer):
    answers = dict(SIXEL_XTERM)
    answers[name] = answer
    return answers


CASES = {
    # The device attributes, at the start and after each picture, in pieces
    # over 0.12 s with no gap over 0.1 s: answers all the same.
    "pieces-start": Case(pieces="start"),
    "pieces-pictures": Case(pieces="pictures"),
    # The answers come 2.5 s late, after dodeca has chosen blocks: answers
    # still, which end nothing and never reach the shell.
    "late": Case(shows="blocks", start_delay=2.5, ending_at=4.5),
    # The key comes before those answers: the end waits for them.
    "late-key-first": Case(shows="blocks", start_delay=2.5, ending_at=("asked", 2.2)),
    # Answers that make no sense are answers, dropped: a negative size, a
    # number of 99999 digits, kitty's answer of 300 bytes without its end.
    "malformed-size": Case(answers=with_answer("size", b"\x1b[4;-480;-800t")),
    "long-number": Case(answers=with_answer("geometry", b"\x1b[?2;0;" + b"9" * 99999 + b";480S")),
    "long-apc": Case(answers=with_answer("kitty", b"\x1b_Gi=31;" + b"A" * 300)),
    # A terminal that stops reading: cells, sent as fast as the pty takes
    # them, fill it, and sixel pictures too where the terminal answers
    # nothing. A key, SIGTERM or SIGHUP still ends the run within a second.
    "stalled-key": Case(answers=PLAIN_XTERM, shows="blocks", stall_at=2.0, ending_at=3.5),
    "stalled-sigterm": Case(answers=PLAIN_XTERM, shows="blocks", stall_at=2.0, ending="sigterm",
                            ending_at=3.5),
    "stalled-sighup": Case(answers=PLAIN_XTERM, shows="blocks", stall_at=2.0, ending="sighup",
                           ending_at=3.5),
    "stalled-sixel": Case(options=["--terminal=sixel"], answers=SILENT, stall_at=3.0, ending_at=4.5),
    # 300 ms each way: the key comes 30 ms after an answer, just after dodeca
    # has sent the next picture's request, whose answer comes 0.6 s after
    # that request: later than half a second after the key.
    "slow-link": Case(link_delay=0.3, ending_at=("answer", 4)),
}

PIECE_GAP = 0.06
# How long a run may take to end after the key or the signal: "about a
# second" for a stalled terminal, with a margin for a loaded machine.
STALLED_END_SECONDS = 4.0
END_SECONDS = 15.0


class Failure(Exception):
    pass


class Terminal:
    """The pty's master side: what dodeca wrote, the questions found in it,
    and the bytes due to be written to it at their times."""

    def __init__(self, master, case, start):
        self.master = master
        self.case = case
        self.start = start
        self.output = bytearray()
        self.searched = 0
        self.reading = True
        self.stall_over = False  # reading again after the end
        self.due = []  # (time, bytes), in the order written
        self.unwritten = bytearray()
        self.attributes_asked = 0
        self.attribute_questions = []  # when each request for the device attributes was read
        self.attribute_answers = []  # when each answer to the device attributes is due
        # Requests read only once the terminal reads again after the end: a
        # stalled terminal takes them from the tty's queue, where dodeca
        # left them (tcflush does not reach what the kernel has already
        # handed on), long after dodeca has gone.
        self.asked_after_end = 0

    def send_at(self, when, data):
        # The terminal sends in order: a key typed while an answer is on
        # its way comes after it, however slowly the answer goes.
        if self.due:
            when = max(when, self.due[-1][0])
        self.due.append((when, data))

    def answer(self, name, read_at, first):
        answer = self.case.answers.get(name)
        if answer is None:
            return
        when = read_at + 2 * self.case.link_delay
        if first:
            when += self.case.start_delay
        in_pieces = name == "attributes" and self.case.pieces == ("start" if first else "pictures")
        if in_pieces:
            third = len(answer) // 3
            parts = [answer[:third], answer[third : 2 * third], answer[2 * third :]]
        else:
            parts = [answer]
        for i, part in enumerate(parts):
            self.send_at(when + i * PIECE_GAP, part)
        if name == "attributes":
            self.attribute_answers.append(when + (len(parts) - 1) * PIECE_GAP)

    def find_questions(self, read_at):
        # A question is whole once its last byte is in; what could still be
        # the start of one is searched again after the next read.
        longest = max(len(q) for q in QUESTIONS.values())
        found = []
        for name, question in QUESTIONS.items():
            at = self.output.find(question, self.searched)
            while at >= 0:
                found.append((at, name))
                at = self.output.find(question, at + 1)
        searched = max(self.searched, len(self.output) - longest + 1)
        for at, name in sorted(found):
            first = name != "attributes" or self.attributes_asked == 0
            if name == "attributes":
                self.attributes_asked += 1
                self.attribute_questions.append(read_at)
                self.asked_after_end += self.stall_over
            self.answer(name, read_at, first)
            searched = max(searched, at + len(QUESTIONS[name]))
        self.searched = searched

    def read(self, now):
        try:
            data = os.read(self.master, 65536)
        except (BlockingIOError, OSError):
            return
        self.output += data
        self.find_questions(now)

    def write_due(self, now):
        while self.due and self.due[0][0] <= now:
            self.unwritten += self.due.pop(0)[1]
        if self.unwritten:
            try:
                written = os.write(self.master, self.unwritten)
            except BlockingIOError:
                written = 0
            del self.unwritten[:written]

    def next_due(self):
        return self.due[0][0] if self.due else None

    def run_until(self, deadline, done=lambda: False):
        """Plays the terminal until `deadline` or until `done()`."""
        while not done():
            now = time.monotonic()
            stall_at = self.case.stall_at
            if stall_at is not None and not self.stall_over and now >= self.start + stall_at:
                self.reading = False
            self.write_due(now)
            if now >= deadline:
                return
            wake = [deadline]
            if self.next_due() is not None:
                wake.append(self.next_due())
            timeout = min(0.01, max(0.0, min(wake) - now))
            readers = [self.master] if self.reading else []
            writers = [self.master] if self.unwritten else []
            readable, _, _ = select.select(readers, writers, [], timeout)
            if readable:
                self.read(time.monotonic())


def read_left(slave):
    """What the next reader of the tty would read: the input waiting, in
    non-canonical mode so that no line has to end first."""
    mode = termios.tcgetattr(slave)
    raw = list(mode)
    raw[3] &= ~(termios.ICANON | termios.ECHO)
    raw[6] = list(mode[6])
    raw[6][termios.VMIN] = 0
    raw[6][termios.VTIME] = 0
    termios.tcsetattr(slave, termios.TCSANOW, raw)
    left = bytearray()
    while True:
        data = os.read(slave, 4096)
        if not data:
            break
        left += data
    termios.tcsetattr(slave, termios.TCSANOW, mode)
    return bytes(left)


def can_give_keys_back():
    if os.geteuid() == 0:
        return True
    try:
        with open("/proc/sys/dev/tty/legacy_tiocsti") as setting:
            return setting.read().strip() != "0"
    except OSError:
        return True


def run_case(name, case, dodeca):
    master, slave = os.openpty()
    # 80 by 24 cells of 10 by 20 pixels.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("4H", 24, 80, 800, 480))
    fcntl.fcntl(master, fcntl.F_SETFL, fcntl.fcntl(master, fcntl.F_GETFL) | os.O_NONBLOCK)
    mode_before = termios.tcgetattr(slave)
    flags_before = fcntl.fcntl(slave, fcntl.F_GETFL)
    dropped = ("DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_CTYPE")
    environment = {k: v for k, v in os.environ.items() if k not in dropped}
    environment.update(TERM="xterm-256color", LANG="C.UTF-8", COLORTERM="truecolor")
    # What dodeca says on standard error (a sanitizer's report) is shown
    # when the case fails.
    errors = tempfile.TemporaryFile()

    def take_terminal():
        # A session of its own, with the pty as its controlling terminal
        # and its group in the foreground, as a shell would start it.
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    start = time.monotonic()
    process = subprocess.Popen(
        [dodeca, *case.options],
        stdin=slave,
        stdout=slave,
        stderr=errors,
        env=environment,
        start_new_session=True,
        preexec_fn=take_terminal,
    )
    terminal = Terminal(master, case, start)
    try:
        ended = lambda: process.poll() is not None
        if isinstance(case.ending_at, tuple) and case.ending_at[0] == "answer":
            wanted = case.ending_at[1]
            has_answer = lambda: len(terminal.attribute_answers) >= wanted
            terminal.run_until(start + 30, lambda: ended() or has_answer())
            if not has_answer():
                raise Failure(f"fewer than {wanted} device attributes asked in 30 s")
            ending_at = terminal.attribute_answers[wanted - 1] + 0.03
        elif isinstance(case.ending_at, tuple):
            terminal.run_until(start + 30, lambda: ended() or terminal.attribute_questions)
            if not terminal.attribute_questions:
                raise Failure("the device attributes were not asked in 30 s")
            ending_at = terminal.attribute_questions[0] + case.ending_at[1]
        else:
            ending_at = start + case.ending_at
        terminal.run_until(ending_at, ended)
        if ended():
            raise Failure(f"the run ended before the {case.ending}, status {process.returncode}")
        if case.shows == "sixel" and terminal.output.count(SIXEL_START) < 2:
            raise Failure(f"fewer than 2 sixel pictures before the {case.ending}")
        if case.shows == "blocks" and HALF_BLOCK not in terminal.output:
            raise Failure(f"no half blocks before the {case.ending}")
        if case.shows == "blocks" and SIXEL_START in terminal.output:
            raise Failure("sixel pictures where blocks were to be drawn")
        if case.pieces == "pictures" and terminal.attributes_asked < 4:
            raise Failure(f"only {terminal.attributes_asked} device attributes asked before the key")

        ended_by = time.monotonic()
        if case.ending == "key":
            terminal.send_at(time.monotonic(), b"q")
            expected_status = 35
        else:
            process.send_signal(signal.SIGTERM if case.ending == "sigterm" else signal.SIGHUP)
            expected_status = -signal.SIGTERM if case.ending == "sigterm" else -signal.SIGHUP
        limit = STALLED_END_SECONDS if case.stall_at is not None else END_SECONDS
        terminal.run_until(ended_by + limit, ended)
        if not ended():
            process.kill()
            process.wait()
            raise Failure(f"still running {limit} s after the {case.ending}")
        # The terminal reads again and delivers what it still owed; then
        # the tty holds what the next program would read.
        terminal.stall_over = True
        terminal.reading = True
        terminal.run_until(time.monotonic() + 1.0 + 2 * case.link_delay)
        if process.returncode != expected_status:
            raise Failure(f"status {process.returncode}, not {expected_status}")
        if termios.tcgetattr(slave) != mode_before:
            raise Failure("the tty's mode is not restored")
        if fcntl.fcntl(slave, fcntl.F_GETFL) != flags_before:
            raise Failure("the tty's file status flags are not restored")
        output = bytes(terminal.output)
        restored_at = output.rfind(RESTORED)
        if restored_at < 0:
            raise Failure("the screen was not restored")
        banner_at = output.find(BANNER, restored_at)
        if case.ending == "key" and banner_at < 0:
            raise Failure("no banner after the screen's restoring")
        if case.ending != "key" and BANNER in output:
            raise Failure(f"a banner after the {case.ending}")
        left = read_left(slave)
        if case.ending != "key":
            allowed = [b""]
        elif can_give_keys_back():
            allowed = [b"q"]
        else:
            # Without TIOCSTI, what dodeca read of the input is lost.
            allowed = [b"", b"q"]
        # The answers to what a stalled terminal read only after the end
        # are its own, not dodeca's to wait for: they may follow.
        late = case.answers.get("attributes", b"")
        if late and terminal.asked_after_end:
            allowed = [key + late * n for key in allowed for n in range(terminal.asked_after_end + 1)]
        if left not in allowed:
            raise Failure(f"the next reader of the tty would read {left!r}, not {allowed[0]!r}")
    except Failure:
        if process.poll() is None:
            process.kill()
            process.wait()
        errors.seek(0)
        sys.stderr.write(errors.read().decode(errors="replace")[-4000:])
        raise
    finally:
        errors.close()
        os.close(master)
        os.close(slave)


def main(argv):
    if len(argv) != 2 or argv[0] not in CASES:
        sys.stderr.write(f"usage: answering_terminal_test.py {{{','.join(CASES)}}} DODECA\n")
        return 2
    name, dodeca = argv
    try:
        run_case(name, CASES[name], dodeca)
    except Failure as failure:
        print(f"FAIL ({name}): {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
