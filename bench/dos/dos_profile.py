#!/usr/bin/python3
"""Count DODECA.COM's instructions a frame, by function (a benchmark, not a
test).

Runs the image in Unicorn through scripts/dos_harness.py with an instruction
hook, over the set-up and the whole cycle of 360 passes (a key waits at the
end of pass 360), and prints the mean and the slowest frame's instruction
count and a table by function: instructions a frame (of them, the iterations
of rep string instructions) and calls a frame.

- A frame is one pass of the driver's loop, delimited by the key tests (int
  21h function 0Bh). The set-up (start-up, mode set, palette, clearing the
  memory) is what runs before the loop's first instruction, which a short
  run of two passes finds: the first jump after the first key test. The
  tear-down after the last key test is counted apart too.
- Unicorn's instruction hook sees a rep string instruction once for every
  iteration, with the count register not yet decremented, and once more
  with it at 0, when the instruction only ends. So each hook call with CX
  (ECX under an address-size prefix) not 0 is counted as one instruction,
  and the last one not at all: a rep counts as its iterations.
- An instruction belongs to the function whose address range holds it,
  from the link map. A call is an arrival at a function's first byte from
  outside the function: a call or a jump into it, not a loop back to its
  start. Link-time optimisation leaves the map without the functions,
  which it makes local; the symbols then come from the same link command
  run once more into an ELF file in a temporary folder (its code must equal
  the image's byte for byte, else the map's symbols serve).

    bench/dos/dos_profile.py [--com build/dos/DODECA.COM]
        [--map build/dos/platform/dos/DODECA.map] [--passes 360]
        [--symbols auto|map|relink]

scripts/dos-profile.sh builds the DOS programs first and runs this. Needs
Debian's python3-unicorn (under /usr/bin/python3), binutils' nm, objcopy and
c++filt. A run of 360 passes takes under half a minute.
"""

import argparse
import bisect
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The harness is imported from the source tree: no bytecode is left there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import dos_harness  # noqa: E402
from unicorn import UC_HOOK_CODE  # noqa: E402
from unicorn.x86_const import UC_X86_REG_CX, UC_X86_REG_ECX  # noqa: E402

SEGMENT_BASE = dos_harness.PROGRAM_SEGMENT << 4
NO_SYMBOL = "(no symbol)"

# --- Symbols -----------------------------------------------------------------


def demangle(names):
    """C++ names as the source writes them; those that are not mangled stay."""
    mangled = [name for name in names if name.startswith("_Z")]
    if not mangled:
        return list(names)
    done = subprocess.run(["c++filt"], input="\n".join(mangled) + "\n", capture_output=True, text=True,
                          check=True)
    plain = dict(zip(mangled, done.stdout.splitlines()))
    return [plain.get(name, name) for name in names]


MAP_SECTION = re.compile(r"^(\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)")
MAP_SYMBOL = re.compile(r"^\s+0x([0-9a-f]+)\s+(\S.*)$")
# An input section of one function: its name, then (on the same line or the
# next) its address and size.
MAP_FUNCTION_SECTION = re.compile(r"^ \.text\.(\S+)\s+0x([0-9a-f]+)\s+0x[0-9a-f]+", re.M)


def text_section(map_path):
    """The .text output section's start and end, from ld's -Map output."""
    with open(map_path) as f:
        for line in f:
            match = MAP_SECTION.match(line)
            if match and match.group(1) == ".text":
                start = int(match.group(2), 16)
                return start, start + int(match.group(3), 16)
    raise SystemExit(f"{map_path}: no .text section")


def map_symbols(map_path):
    """(address, name) of every symbol that the map places in .text. ld lists
    only global symbols, each on a line of its own below its input section;
    assignments (`name = value`) are not symbols. The build keeps a section a
    function (-ffunction-sections), so the input sections `.text.NAME` name
    the functions that link-time optimisation made local too."""
    start, end = text_section(map_path)
    found = []
    with open(map_path) as f:
        text = f.read()
    for line in text.splitlines():
        match = MAP_SYMBOL.match(line)
        if not match or "=" in match.group(2) or match.group(2).startswith("0x"):
            continue
        address = int(match.group(1), 16)
        if start <= address < end:
            found.append((address, match.group(2).strip()))
    for match in MAP_FUNCTION_SECTION.finditer(text):
        address = int(match.group(2), 16)
        if start <= address < end and all(address != seen for seen, _ in found):
            found.append((address, match.group(1)))
    return sorted(found)


def relink_command(map_folder, elf_path, map_path):
    """The image's own link command (CMake's link.txt beside the map) with
    an ELF output, and its map, sent to a temporary folder."""
    name = os.path.splitext(os.path.basename(map_path))[0]
    with open(os.path.join(map_folder, "CMakeFiles", f"{name}.dir", "link.txt")) as f:
        words = shlex.split(f.read())
    through_driver = not os.path.basename(words[0]).startswith("ld")
    command = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            command += ["-o", elf_path]
            skip = True
        elif word.startswith(("-Wl,-Map,", "-Wl,-Map=")):
            command.append(f"-Wl,-Map,{elf_path}.map")
        elif word == "-Map":
            command += ["-Map", f"{elf_path}.map"]
            skip = True
        elif word.startswith("-Map="):
            command.append(f"-Map={elf_path}.map")
        else:
            command.append(word)
    command.append("-Wl,--oformat=elf32-i386" if through_driver else "--oformat=elf32-i386")
    return command


def relinked_symbols(map_path, image):
    """(address, name, size) of every function of an ELF link of the same
    objects, or None with the reason when its code is not the image's."""
    map_folder = os.path.dirname(os.path.abspath(map_path))
    with tempfile.TemporaryDirectory() as folder:
        elf = os.path.join(folder, "relinked.elf")
        try:
            command = relink_command(map_folder, elf, map_path)
        except OSError as error:
            return None, f"no link command: {error}"
        done = subprocess.run(command, cwd=map_folder, capture_output=True, text=True, check=False)
        if done.returncode != 0:
            return None, f"the relink failed: {done.stderr.strip()}"
        flat = os.path.join(folder, "relinked.bin")
        subprocess.run(["objcopy", "-O", "binary", elf, flat], check=True)
        with open(flat, "rb") as f:
            if f.read() != image:
                return None, "the relinked code differs from the image (rebuilt since?)"
        listing = subprocess.run(["nm", "--defined-only", "-S", "-n", elf], capture_output=True, text=True,
                                 check=True).stdout
    found = []
    for line in listing.splitlines():
        fields = line.split(maxsplit=3)
        if len(fields) == 4 and fields[2] in "tT":
            found.append((int(fields[0], 16), fields[3], int(fields[1], 16)))
        elif len(fields) == 3 and fields[1] in "tT":
            found.append((int(fields[0], 16), fields[2], None))
    return found, None


class Functions:
    """Address ranges of the functions, for looking up where an instruction
    belongs. Index 0 is the code that no symbol covers."""

    def __init__(self, symbols, text_end):
        # One name an address: a constructor's two names are one function.
        unique = {}
        for symbol in sorted(symbols):
            unique.setdefault(symbol[0], symbol)
        symbols = [unique[address] for address in sorted(unique)]
        names = demangle([s[1] for s in symbols])
        self.names = [NO_SYMBOL] + names
        self.starts = [s[0] for s in symbols]
        # A function runs to the next symbol, or for as long as the ELF
        # symbol table says.
        following = self.starts[1:] + [text_end]
        self.ends = [s[0] + s[2] if len(s) > 2 and s[2] else end for s, end in zip(symbols, following)]

    def index(self, address):
        """The function that holds `address` (1 up), or 0."""
        n = bisect.bisect_right(self.starts, address) - 1
        if n >= 0 and address < self.ends[n]:
            return n + 1
        return 0

    def entry_of(self, address):
        """The function that starts at `address`, or 0."""
        n = bisect.bisect_left(self.starts, address)
        return n + 1 if n < len(self.starts) and self.starts[n] == address else 0


def load_functions(map_path, image, choice):
    """The functions and a note of where their symbols came from."""
    _, text_end = text_section(map_path)
    from_map = map_symbols(map_path)
    if choice == "map" or (choice == "auto" and len(from_map) > 1):
        return Functions(from_map, text_end), f"symbols from {map_path}"
    relinked, reason = relinked_symbols(map_path, image)
    if relinked is None:
        if choice == "relink":
            raise SystemExit(reason)
        return Functions(from_map, text_end), f"symbols from {map_path} ({reason})"
    note = "symbols from an ELF relink of the same objects, its code equal to the image's"
    if choice == "auto":
        note = f"the map names {len(from_map)} symbol(s) in .text, so {note}"
    return Functions(relinked, text_end), note


# --- Instruction decoding ----------------------------------------------------

PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3}
STRING_OPCODES = set(range(0x6C, 0x70)) | set(range(0xA4, 0xA8)) | set(range(0xAA, 0xB0))


def rep_count_register(code):
    """The count register of a rep string instruction (CX, or ECX with an
    address-size prefix), or None for any other instruction."""
    rep = wide = False
    for byte in code:
        if byte in PREFIXES:
            rep |= byte in (0xF2, 0xF3)
            wide |= byte == 0x67
            continue
        if rep and byte in STRING_OPCODES:
            return UC_X86_REG_ECX if wide else UC_X86_REG_CX
        return None
    return None


OTHER, JUMP, CALL, RETURN = 0, 1, 2, 3
DEPTH_CHANGE = {CALL: 1, RETURN: -1}


def transfer_kind(code):
    """Whether an instruction is a jump (conditional or not), a call, a
    return, or anything else."""
    at = 0
    while at < len(code) and code[at] in PREFIXES:
        at += 1
    if at >= len(code):
        return OTHER
    opcode = code[at]
    modrm_reg = (code[at + 1] >> 3) & 7 if at + 1 < len(code) else None
    if opcode in (0xEB, 0xE9, 0xEA) or 0x70 <= opcode <= 0x7F or 0xE0 <= opcode <= 0xE3:
        return JUMP
    if opcode == 0x0F and at + 1 < len(code) and 0x80 <= code[at + 1] <= 0x8F:
        return JUMP
    if opcode in (0xE8, 0x9A) or (opcode == 0xFF and modrm_reg in (2, 3)):
        return CALL
    if opcode == 0xFF and modrm_reg in (4, 5):
        return JUMP
    if opcode in (0xC2, 0xC3, 0xCA, 0xCB, 0xCF):
        return RETURN
    return OTHER


# --- The counting run --------------------------------------------------------

NORMAL, SPECIAL = 0, 1


class Profile:
    """Counts of one run, a frame at a time: instructions, rep iterations
    and calls, each a list by function index."""

    def __init__(self, functions, loop_head):
        size = len(functions.names)
        self.functions = functions
        self.loop_head = loop_head
        self.instructions = [0] * size
        self.rep_iterations = [0] * size
        self.calls = [0] * size
        self.frames = []
        self.setup = None
        self.teardown = None

    def counts(self):
        return (list(self.instructions), list(self.rep_iterations), list(self.calls))

    def clear(self):
        for counts in (self.instructions, self.rep_iterations, self.calls):
            counts[:] = [0] * len(counts)

    def end_frame(self, _key_tests):
        self.frames.append(self.counts())
        self.clear()

    def end_run(self):
        self.teardown = self.counts()

    def code_hook(self):
        """The instruction hook: the common case is a dictionary look-up and
        an increment; rep instructions, function entries and the loop's
        first instruction take the slow path."""
        table = {}
        instructions = self.instructions
        previous = 0
        slow = self._special

        def on_instruction(uc, address, size, _data):
            nonlocal previous
            entry = table.get(address)
            if entry is None:
                entry = table[address] = self._learn(uc, address, size)
            function = entry[0]
            instructions[function] += 1
            if entry[1]:
                slow(uc, entry, previous, address)
            previous = function

        return on_instruction

    def _learn(self, uc, address, size):
        offset = address - SEGMENT_BASE
        function = self.functions.index(offset)
        counter = rep_count_register(uc.mem_read(address, size))
        entry_of = self.functions.entry_of(offset)
        head = offset == self.loop_head
        special = SPECIAL if counter is not None or entry_of or head else NORMAL
        return (function, special, counter, entry_of, head)

    def _special(self, uc, entry, previous, address):
        function, _, counter, entry_of, head = entry
        if counter is not None:
            if uc.reg_read(counter) == 0:
                self.instructions[function] -= 1  # the rep only ends here
            else:
                self.rep_iterations[function] += 1
        if entry_of and previous != entry_of:
            self.calls[entry_of] += 1
        if head and self.setup is None and not self.frames:
            # The loop's first instruction, reached for the first time:
            # everything before it was the set-up.
            self.instructions[function] -= 1
            self.setup = self.counts()
            self.clear()
            self.instructions[function] += 1


def find_loop_head(image):
    """The offset of the driver's loop's first instruction: the target of
    the loop's jump back, which is the first jump after the first key test
    that goes to code already run before it, made at the driver's own call
    depth (the shallowest since the key test), so that a jump inside a
    function that the loop calls is not taken for it. A run of two passes
    at most, with an instruction hook."""
    kinds = {}
    seen = set()
    state = {"after_key": False, "depth": 0, "low": 0, "previous": None, "head": None}
    run = None

    def on_key_test(key_tests):
        if key_tests == 1:
            state["after_key"] = True
            state["low"] = state["depth"]

    def on_instruction(uc, address, size, _data):
        kind = kinds.get(address)
        if kind is None:
            kind = kinds[address] = transfer_kind(uc.mem_read(address, size))
        previous = state["previous"]
        if previous is not None:
            from_address, from_size, from_kind = previous
            state["depth"] += DEPTH_CHANGE.get(from_kind, 0)
            if state["after_key"]:
                state["low"] = min(state["low"], state["depth"])
                jumped = address != from_address + from_size
                if jumped and from_kind == JUMP and state["depth"] == state["low"] and address in seen:
                    state["head"] = address - SEGMENT_BASE
                    run.stop()
        if not state["after_key"]:
            seen.add(address)
        state["previous"] = (address, size, kind)

    run = dos_harness.DosRun(image, 2, record_operations=False, on_key_test=on_key_test)
    run.uc.hook_add(UC_HOOK_CODE, on_instruction)
    run.run()
    if state["head"] is None:
        raise SystemExit("no jump back after the first key test: where does the driver's loop start?")
    return state["head"]


def profile(image, functions, passes):
    head = find_loop_head(image)
    result = Profile(functions, head)
    run = dos_harness.DosRun(image, passes, record_operations=False, on_key_test=result.end_frame)
    run.uc.hook_add(UC_HOOK_CODE, result.code_hook())
    started = time.monotonic()
    run.run()
    result.end_run()
    return result, head, time.monotonic() - started


# --- The report --------------------------------------------------------------


def summary_lines(result, head, seconds):
    totals = [sum(frame[0]) for frame in result.frames]
    reps = [sum(frame[1]) for frame in result.frames]
    slowest = max(range(len(totals)), key=totals.__getitem__)
    fastest = min(range(len(totals)), key=totals.__getitem__)
    mean = sum(totals) / len(totals)
    setup = sum(result.setup[0]) if result.setup else 0
    return [
        f"{len(totals)} frames (passes of the loop, which starts at {head:#06x}), counted in {seconds:.0f} s",
        f"instructions a frame, mean:  {mean:10,.0f}   (of them rep iterations {sum(reps) / len(reps):,.0f})",
        f"slowest frame:               {totals[slowest]:10,}   (pass {slowest + 1})",
        f"fastest frame:               {totals[fastest]:10,}   (pass {fastest + 1})",
        f"set-up before the loop:      {setup:10,}   (of them rep iterations {sum(result.setup[1]):,})"
        if result.setup else "set-up: not found",
        f"after the last key test:     {sum(result.teardown[0]):10,}",
    ]


def table_lines(result):
    frames = len(result.frames)
    names = result.functions.names
    instructions = [sum(frame[0][f] for frame in result.frames) / frames for f in range(len(names))]
    reps = [sum(frame[1][f] for frame in result.frames) / frames for f in range(len(names))]
    calls = [sum(frame[2][f] for frame in result.frames) / frames for f in range(len(names))]
    total = sum(instructions)
    width = max(len("function"), *(len(name) for name in names))
    lines = [f"{'function':<{width}}  {'instr/frame':>11}  {'of them rep':>11}  {'calls/frame':>11}  {'share':>6}"]
    for f in sorted(range(len(names)), key=lambda f: -instructions[f]):
        if instructions[f] == 0 and calls[f] == 0:
            continue
        lines.append(f"{names[f]:<{width}}  {instructions[f]:11,.0f}  {reps[f]:11,.0f}  {calls[f]:11,.1f}  "
                     f"{100 * instructions[f] / total:5.1f}%")
    lines.append(f"{'all':<{width}}  {total:11,.0f}  {sum(reps):11,.0f}")
    return lines


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="DODECA.COM's instructions a frame, by function.")
    parser.add_argument("--com", default=os.path.join(ROOT, "build", "dos", "DODECA.COM"))
    parser.add_argument("--map", default=None, help="ld's -Map output (platform/dos/NAME.map beside the image)")
    parser.add_argument("--passes", type=int, default=360, help="frames to count (360: the whole cycle)")
    parser.add_argument("--symbols", choices=("auto", "map", "relink"), default="auto",
                        help="where function names come from (auto: the map, unless it names none)")
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    image = dos_harness.load_image(args.com)
    map_path = args.map or os.path.join(os.path.dirname(os.path.abspath(args.com)), "platform", "dos",
                                        os.path.splitext(os.path.basename(args.com))[0] + ".map")
    functions, note = load_functions(map_path, image, args.symbols)
    result, head, seconds = profile(image, functions, args.passes)
    print(f"{args.com}: {len(image):,} bytes; {note}")
    print("\n".join(summary_lines(result, head, seconds)))
    print()
    print("\n".join(table_lines(result)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
