#!/usr/bin/python3
"""Run DODECA.COM's own 16-bit code in the Unicorn CPU emulator.

The image is loaded as DOS loads a .COM program (offset 0x100 of one
segment, a program segment prefix below it) and runs until it ends through
int 21h function 4Ch. What the program asks of DOS, the video BIOS and the
VGA is answered here, by as little as it needs:

- int 10h function 00h (mode set), int 21h functions 0Bh (key test), 40h
  (write to standard output) and 4Ch (exit); any other interrupt stops the
  run with an error;
- port reads of the sequencer and CRTC data registers from a register
  model that the mode set loads, and of input status 1, whose retrace bit
  turns on and off from one read to the next, so that every retrace wait
  ends after two reads;
- stores into the 0xA000 window are seen through a memory hook.

A key waits from the end of pass N: the driver tests the keyboard once at
the end of every pass, so the Nth key test ends the run.

What the program did to the adapter comes out as a list of operations in
the form that the host's operation log is normalised to
(tests/dos/host_operations.cpp writes the same records): the key tests,
mode sets, port writes and video stores, in order, and neither port reads
nor loads. Each record is 5 bytes, little-endian: kind (u8), address (u16),
value (u16).

Only ports, stores and interrupts are hooked, never every instruction, so a
run of hundreds of passes takes seconds; bench/dos/dos_profile.py adds an
instruction hook of its own through `DosRun.uc`.

Run it by hand for a summary, or to write the records:
    scripts/dos_harness.py [--com build/dos/DODECA.COM] [--passes N]
                           [--operations FILE] [--vram FILE]
It needs Debian's python3-unicorn, which imports under /usr/bin/python3 only.
"""

import argparse
import struct
import sys

from unicorn import (UC_ARCH_X86, UC_HOOK_INSN, UC_HOOK_INTR, UC_HOOK_MEM_WRITE, UC_MODE_16, Uc)
from unicorn.x86_const import (UC_X86_INS_IN, UC_X86_INS_OUT, UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CS,
                               UC_X86_REG_CX, UC_X86_REG_DS, UC_X86_REG_DX, UC_X86_REG_EFLAGS,
                               UC_X86_REG_ES, UC_X86_REG_IP, UC_X86_REG_SP, UC_X86_REG_SS)

# The kinds of operation record, shared with tests/dos/host_operations.cpp.
KEY_TEST = 1     # value: 1 when a key was reported
SET_MODE = 2     # value: AL of the mode set
WRITE_PORT = 3   # address: the port; value: the byte
WRITE_PORT_WORD = 4  # address: the port; value: the word (low byte to the port, high to port + 1)
STORE_BYTE = 5   # address: the offset in the window; value: the byte
STORE_WORD = 6   # address: the offset in the window; value: the word
STORE_DWORD = 7  # a 32-bit store: only DOS can make one, and the host never logs it

KIND_NAMES = {
    KEY_TEST: "key test",
    SET_MODE: "mode set",
    WRITE_PORT: "port write byte",
    WRITE_PORT_WORD: "port write word",
    STORE_BYTE: "store byte",
    STORE_WORD: "store word",
    STORE_DWORD: "store dword",
}

RECORD = struct.Struct("<BHH")

PROGRAM_SEGMENT = 0x1000
# Where the harness says DOS's own break handler is (int 21h function 35h).
DOS_BREAK_SEGMENT = 0xF000
DOS_BREAK_OFFSET = 0x0023
WINDOW_BASE = 0xA0000
WINDOW_END = 0xAFFFF
# An address the program never executes: emulation ends at the exit call.
NEVER_REACHED = 0xFFFFF

SEQUENCER_INDEX, SEQUENCER_DATA = 0x3C4, 0x3C5
CRTC_INDEX, CRTC_DATA = 0x3D4, 0x3D5
INPUT_STATUS_1 = 0x3DA
MAP_MASK, MEMORY_MODE, CHAIN_4 = 0x02, 0x04, 0x08
RETRACE_BIT = 0x08

# The video BIOS's register values, as the host's emulator has them
# (platform/host/video_bios.cpp): what the program reads back after its
# mode set, to change a few bits of them.
MODE_REGISTERS = {
    0x13: ([0x03, 0x01, 0x0F, 0x00, 0x0E],
           [0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF]),
    0x03: ([0x03, 0x00, 0x03, 0x00, 0x02],
           [0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
            0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF]),
}
# The low bits of an index that each block decodes.
SEQUENCER_DECODE, CRTC_DECODE = 0x07, 0x1F
PLANE_BYTES = 0x10000


class HarnessError(Exception):
    """The program did something the harness does not answer."""


def describe(kind, address, value):
    """One operation record as a line of text."""
    name = KIND_NAMES.get(kind, f"kind {kind}")
    if kind == KEY_TEST:
        return f"{name} ({'key' if value else 'no key'})"
    if kind == SET_MODE:
        return f"{name} {value:#04x}"
    if kind in (WRITE_PORT, WRITE_PORT_WORD):
        return f"{name} {address:#05x} <- {value:#0{4 if kind == WRITE_PORT else 6}x}"
    return f"{name} [{address:#06x}] = {value:#0{4 if kind == STORE_BYTE else 6}x}"


class VgaModel:
    """The registers the program reads back, the retrace bit, and (when
    asked for) the four planes under the Map Mask."""

    def __init__(self, track_planes):
        self.sequencer = [0] * 5
        self.crtc = [0] * 25
        self.sequencer_index = 0
        self.crtc_index = 0
        self.in_retrace = False
        self.planes = [bytearray(PLANE_BYTES) for _ in range(4)] if track_planes else None

    def set_mode(self, al):
        mode = al & 0x7F
        if mode not in MODE_REGISTERS:
            raise HarnessError(f"int 10h: mode {al:#04x} is not one the harness knows")
        sequencer, crtc = MODE_REGISTERS[mode]
        self.sequencer = list(sequencer)
        self.crtc = list(crtc)
        self.sequencer_index = 0
        self.crtc_index = 0
        # Bit 7 keeps the memory; as in the host's model, only mode 13h's
        # clear is modelled.
        if self.planes is not None and not al & 0x80 and mode == 0x13:
            for plane in self.planes:
                plane[:] = bytes(PLANE_BYTES)

    def write(self, port, value):
        if port == SEQUENCER_INDEX:
            self.sequencer_index = value
        elif port == SEQUENCER_DATA:
            decoded = self.sequencer_index & SEQUENCER_DECODE
            if decoded < len(self.sequencer):
                self.sequencer[decoded] = value
        elif port == CRTC_INDEX:
            self.crtc_index = value
        elif port == CRTC_DATA:
            decoded = self.crtc_index & CRTC_DECODE
            if decoded < len(self.crtc):
                self.crtc[decoded] = value
        # The DAC's ports and the rest take their writes unmodelled: the
        # operation list holds them.

    def read(self, port):
        if port == INPUT_STATUS_1:
            self.in_retrace = not self.in_retrace
            return RETRACE_BIT if self.in_retrace else 0
        if port == SEQUENCER_DATA:
            decoded = self.sequencer_index & SEQUENCER_DECODE
            return self.sequencer[decoded] if decoded < len(self.sequencer) else 0xFF
        if port == CRTC_DATA:
            decoded = self.crtc_index & CRTC_DECODE
            return self.crtc[decoded] if decoded < len(self.crtc) else 0xFF
        raise HarnessError(f"in from port {port:#05x}, which the harness does not answer")

    def store(self, offset, size, value):
        """A store into the window, unchained: each byte reaches the planes
        that the Map Mask enables."""
        if self.sequencer[MEMORY_MODE] & CHAIN_4:
            raise HarnessError(f"a store at {offset:#06x} in chain 4, which the plane model does not cover")
        mask = self.sequencer[MAP_MASK]
        for n in range(size):
            byte = (value >> (8 * n)) & 0xFF
            at = (offset + n) & 0xFFFF
            for plane in range(4):
                if mask & (1 << plane):
                    self.planes[plane][at] = byte


class DosRun:
    """One run of a .COM image to its exit, with a key from the end of pass
    `passes`.

    After run(): `status` (the exit code), `output` (bytes written to
    standard output), `key_tests` (passes run), `operations` (the records,
    when asked for) and `vga` (the register model and planes)."""

    def __init__(self, image, passes, record_operations=True, track_planes=False, on_key_test=None):
        if passes < 1:
            raise ValueError("at least one pass runs")
        self.passes = passes
        self.record_operations = record_operations
        self.on_key_test = on_key_test
        self.vga = VgaModel(track_planes)
        self.operations = bytearray()
        self.output = bytearray()
        self.status = None
        self.break_handler = None
        self.stopped = False
        self.key_tests = 0
        self.uc = self._load(image)
        self._add_hooks()

    @staticmethod
    def _load(image):
        if len(image) > 0x10000 - 0x100 - 2:
            raise HarnessError(f"an image of {len(image)} bytes does not fit a .COM segment")
        uc = Uc(UC_ARCH_X86, UC_MODE_16)
        uc.mem_map(0, 0x100000)
        base = PROGRAM_SEGMENT << 4
        # The program segment prefix: int 20h at its start, an empty command
        # tail ended by CR.
        uc.mem_write(base, b"\xCD\x20")
        uc.mem_write(base + 0x80, b"\x00\x0D")
        uc.mem_write(base + 0x100, bytes(image))
        for register in (UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS):
            uc.reg_write(register, PROGRAM_SEGMENT)
        # DOS leaves a zero word on the stack, so that a near return reaches
        # the int 20h at offset 0.
        uc.reg_write(UC_X86_REG_SP, 0xFFFE)
        uc.reg_write(UC_X86_REG_IP, 0x100)
        return uc

    def _add_hooks(self):
        uc = self.uc
        uc.hook_add(UC_HOOK_INTR, self._interrupt)
        uc.hook_add(UC_HOOK_INSN, self._make_out_hook(), None, 1, 0, UC_X86_INS_OUT)
        uc.hook_add(UC_HOOK_INSN, self._make_in_hook(), None, 1, 0, UC_X86_INS_IN)
        if self.record_operations or self.vga.planes is not None:
            uc.hook_add(UC_HOOK_MEM_WRITE, self._make_store_hook(), None, WINDOW_BASE, WINDOW_END)

    def _record(self, kind, address, value):
        if self.record_operations:
            self.operations += RECORD.pack(kind, address, value)

    # The hooks that run thousands of times a pass are closures over locals.

    def _make_out_hook(self):
        write = self.vga.write
        operations = self.operations
        pack = RECORD.pack
        recording = self.record_operations

        def out_hook(_uc, port, size, value, _data):
            if size == 1:
                if recording:
                    operations.extend(pack(WRITE_PORT, port, value))
                write(port, value)
            elif size == 2:
                if recording:
                    operations.extend(pack(WRITE_PORT_WORD, port, value))
                write(port, value & 0xFF)
                write((port + 1) & 0xFFFF, value >> 8)
            else:
                raise HarnessError(f"a {size}-byte out to port {port:#05x}")

        return out_hook

    def _make_in_hook(self):
        read = self.vga.read

        def in_hook(_uc, port, size, _data):
            if size != 1:
                raise HarnessError(f"a {size}-byte in from port {port:#05x}")
            return read(port)

        return in_hook

    def _make_store_hook(self):
        operations = self.operations
        pack = RECORD.pack
        recording = self.record_operations
        kinds = {1: STORE_BYTE, 2: STORE_WORD, 4: STORE_DWORD}
        store = self.vga.store if self.vga.planes is not None else None

        def store_hook(_uc, _access, address, size, value, _data):
            offset = address - WINDOW_BASE
            if recording:
                # A dword does not fit a record's value: as two words it
                # still differs from any host record by its kind.
                operations.extend(pack(kinds[size], offset, value & 0xFFFF))
                if size == 4:
                    operations.extend(pack(STORE_DWORD, (offset + 2) & 0xFFFF, value >> 16))
            if store is not None:
                store(offset, size, value)

        return store_hook

    def _interrupt(self, uc, number, _data):
        ax = uc.reg_read(UC_X86_REG_AX)
        ah, al = ax >> 8, ax & 0xFF
        if number == 0x10 and ah == 0x00:
            self._record(SET_MODE, 0, al)
            self.vga.set_mode(al)
        elif number == 0x10 and ax == 0x1A00:
            # Display combination: a VGA with a colour monitor.
            uc.reg_write(UC_X86_REG_AX, 0x001A)
            uc.reg_write(UC_X86_REG_BX, (uc.reg_read(UC_X86_REG_BX) & 0xFF00) | 0x08)
        elif number == 0x21 and ax == 0x3523:
            # The break vector, which the program keeps to go on to: an
            # address of DOS's own that nothing here calls.
            uc.reg_write(UC_X86_REG_ES, DOS_BREAK_SEGMENT)
            uc.reg_write(UC_X86_REG_BX, DOS_BREAK_OFFSET)
        elif number == 0x21 and ax == 0x2523:
            self.break_handler = (uc.reg_read(UC_X86_REG_DS), uc.reg_read(UC_X86_REG_DX))
        elif number == 0x21 and ah == 0x0B:
            self._key_test(uc, ax)
        elif number == 0x21 and ah == 0x40:
            self._write_handle(uc)
        elif number == 0x21 and ah == 0x4C:
            self.status = al
            uc.emu_stop()
        else:
            raise HarnessError(f"int {number:#04x} with AX={ax:#06x}, which the harness does not answer")

    def _key_test(self, uc, ax):
        self.key_tests += 1
        key = self.key_tests >= self.passes
        self._record(KEY_TEST, 0, 1 if key else 0)
        if self.on_key_test is not None:
            self.on_key_test(self.key_tests)
        uc.reg_write(UC_X86_REG_AX, (ax & 0xFF00) | (0xFF if key else 0x00))

    def _write_handle(self, uc):
        handle = uc.reg_read(UC_X86_REG_BX)
        count = uc.reg_read(UC_X86_REG_CX)
        if handle != 1:
            raise HarnessError(f"int 21h function 40h to handle {handle}: only standard output is answered")
        data = (uc.reg_read(UC_X86_REG_DS) << 4) + uc.reg_read(UC_X86_REG_DX)
        self.output += uc.mem_read(data, count)
        uc.reg_write(UC_X86_REG_AX, count)
        uc.reg_write(UC_X86_REG_EFLAGS, uc.reg_read(UC_X86_REG_EFLAGS) & ~1)

    def stop(self):
        """End the run early, from a hook, for a tool that has seen enough."""
        self.stopped = True
        self.uc.emu_stop()

    def run(self):
        """Run to the exit (or a stop()); raise HarnessError if the program
        stops any other way."""
        self.uc.emu_start((PROGRAM_SEGMENT << 4) + 0x100, NEVER_REACHED)
        if self.status is None and not self.stopped:
            ip = self.uc.reg_read(UC_X86_REG_IP)
            raise HarnessError(f"the emulation stopped at IP={ip:#06x} without an exit")
        return self


def load_image(path):
    with open(path, "rb") as f:
        return f.read()


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Run DODECA.COM in Unicorn with a key after N passes.")
    parser.add_argument("--com", default="build/dos/DODECA.COM", help="the .COM image")
    parser.add_argument("--passes", type=int, default=1, help="the pass at whose end a key waits")
    parser.add_argument("--operations", help="write the operation records here")
    parser.add_argument("--vram", help="write the four planes here, plane 0 first, as they stand at the exit")
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    run = DosRun(load_image(args.com), args.passes, track_planes=args.vram is not None).run()
    if args.operations:
        with open(args.operations, "wb") as f:
            f.write(run.operations)
    if args.vram:
        with open(args.vram, "wb") as f:
            for plane in run.vga.planes:
                f.write(plane)
    print(f"{run.key_tests} passes, {len(run.operations) // RECORD.size} operations, "
          f"status {run.status}, output {bytes(run.output)!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
