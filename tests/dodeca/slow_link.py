#!/usr/bin/env python3
"""Runs a command behind a slow link, as ssh puts a program behind one: the
command gets a pty of its own, and the bytes between it and the terminal
this runs in take DELAY milliseconds each way and go at RATE bits a second
at most, in pieces as the rate lets them through.

  slow_link.py [--delay MS] [--rate BITS] [--window BYTES] [--log FILE] -- COMMAND...

The link holds at most WINDOW bytes in each direction (256 KiB unless
given), as a connection holds what its peer has not yet taken; beyond that
it reads no more from that side, so that a writer there blocks, as it would
on a full connection. The pty has the terminal's size and follows it. With
--log, every piece delivered is a line "SECONDS DIRECTION OFFSET LENGTH"
(DIRECTION "out" towards the terminal, "in" towards the command; OFFSET
counts that direction's bytes from 0), and the bytes themselves are kept in
FILE.out and FILE.in, so that what went when can be read back. The status
is the command's, or 128 and the signal that ended it.
"""

import argparse
import collections
import errno
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time
import tty


class Direction:
    """One way of the link: bytes read from `source`, due at the far end
    `delay` seconds later, written to `sink` as the rate allows."""

    def __init__(self, name, source, sink, delay, rate, window, log):
        self.name = name
        self.source = source
        self.sink = sink
        self.delay = delay
        # Bytes a second; the allowance gathers up to a hundredth of a
        # second's worth, as a link sends in packets, not all at once.
        self.bytes_per_second = rate / 8 if rate > 0 else 0
        self.burst = max(1500.0, self.bytes_per_second / 100)
        self.allowance = self.burst
        self.window = window
        self.pieces = collections.deque()  # (due, bytes)
        self.held = 0
        self.offset = 0
        self.last = time.monotonic()
        self.source_open = True
        self.log = log
        self.record = open(f"{log}.{name}", "wb", buffering=0) if log else None

    def wants_read(self):
        return self.source_open and self.held < self.window

    def take(self, data, now):
        self.pieces.append((now + self.delay, data))
        self.held += len(data)

    def refill(self, now):
        if self.bytes_per_second > 0:
            self.allowance = min(self.burst, self.allowance + (now - self.last) * self.bytes_per_second)
        self.last = now

    def deliver(self, now, log_file):
        """Writes what is due and allowed; the result is whether the sink
        took all it was offered."""
        self.refill(now)
        while self.pieces and self.pieces[0][0] <= now:
            due, data = self.pieces[0]
            size = len(data)
            if self.bytes_per_second > 0:
                size = min(size, int(self.allowance))
                if size == 0:
                    return True
            try:
                written = os.write(self.sink, data[:size])
            except BlockingIOError:
                return False
            except OSError as error:
                if error.errno in (errno.EIO, errno.EBADF):
                    # The far end has gone: what it would have read is lost,
                    # as on a link whose peer has closed.
                    self.pieces.clear()
                    self.held = 0
                    return True
                raise
            if log_file:
                log_file.write(f"{time.monotonic():.6f} {self.name} {self.offset} {written}\n")
                self.record.write(data[:written])
            self.offset += written
            self.held -= written
            if self.bytes_per_second > 0:
                self.allowance -= written
            if written < len(data):
                self.pieces[0] = (due, data[written:])
            else:
                self.pieces.popleft()
            if written < size:
                return False
        return True

    def next_due(self, now):
        """Seconds until this direction has something to write, or None."""
        if not self.pieces:
            return None
        wait = self.pieces[0][0] - now
        if self.bytes_per_second > 0 and self.allowance < 1:
            wait = max(wait, (1 - self.allowance) / self.bytes_per_second)
        return max(wait, 0)


def copy_size(master):
    try:
        size = fcntl.ioctl(sys.stdin.fileno(), termios.TIOCGWINSZ, bytes(8))
    except OSError:
        size = struct.pack("4H", 24, 80, 0, 0)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)


def set_nonblocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--delay", type=float, default=0, help="milliseconds each way")
    parser.add_argument("--rate", type=float, default=0, help="bits a second each way (0: no limit)")
    parser.add_argument("--window", type=int, default=256 * 1024, help="bytes in transit each way at most")
    parser.add_argument("--log", help="where to keep what went when")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args(argv)

    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp(args.command[0], args.command)
        finally:
            os._exit(127)
    copy_size(master)
    signal.signal(signal.SIGWINCH, lambda *_: copy_size(master))

    terminal_in, terminal_out = sys.stdin.fileno(), sys.stdout.fileno()
    saved = termios.tcgetattr(terminal_in) if os.isatty(terminal_in) else None
    if saved is not None:
        # The terminal's bytes go through as they are, as ssh passes them.
        tty.setraw(terminal_in)
    for fd in (master, terminal_in, terminal_out):
        set_nonblocking(fd)
    log_file = open(args.log, "w", buffering=1) if args.log else None
    delay = args.delay / 1000
    out = Direction("out", master, terminal_out, delay, args.rate, args.window, args.log)
    into = Direction("in", terminal_in, master, delay, args.rate, args.window, args.log)
    status = None
    try:
        while True:
            now = time.monotonic()
            blocked_out = not out.deliver(now, log_file)
            blocked_in = not into.deliver(now, log_file)
            if status is None:
                ended, code = os.waitpid(pid, os.WNOHANG)
                if ended == pid:
                    status = os.waitstatus_to_exitcode(code)
                    status = 128 - status if status < 0 else status
            if status is not None and not out.source_open and not out.pieces:
                break
            readers = [d.source for d in (out, into) if d.wants_read()]
            writers = ([out.sink] if blocked_out else []) + ([into.sink] if blocked_in else [])
            waits = [w for w in (out.next_due(now), into.next_due(now)) if w is not None]
            timeout = min(waits) if waits else (0.05 if status is not None else 1.0)
            try:
                readable, _, _ = select.select(readers, writers, [], timeout)
            except InterruptedError:
                continue
            now = time.monotonic()
            for direction in (out, into):
                if direction.source in readable:
                    try:
                        data = os.read(direction.source, 65536)
                    except BlockingIOError:
                        continue
                    except OSError as error:
                        if error.errno != errno.EIO:
                            raise
                        data = b""
                    if data:
                        direction.take(data, now)
                    elif direction is out:
                        # Every holder of the pty's other side has closed it.
                        direction.source_open = False
                    else:
                        direction.source_open = False
    finally:
        if saved is not None:
            termios.tcsetattr(terminal_in, termios.TCSADRAIN, saved)
        if log_file:
            log_file.close()
    return status if status is not None else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
