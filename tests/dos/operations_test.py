#!/usr/bin/python3
"""DODECA.COM's own code, run in Unicorn, against the host's build of the
same sources on the emulated adapter: the two must do the same key tests,
mode sets, port writes and video stores in the same order, operation for
operation, over N passes, and end with the same status and banner.

    operations_test.py --com build/dos/DODECA.COM \\
        --host build/tests/dos/dos_host_operations --passes 361

The first difference is reported with its pass (pass 1 holds the set-up),
its index within the pass (from 0), the operations just before it, and
what each side did there.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

# The harness is imported from the source tree: no bytecode is left there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import dos_harness  # noqa: E402

RECORD_SIZE = dos_harness.RECORD.size
KEY_TEST_KIND = bytes([dos_harness.KEY_TEST])
CONTEXT = 3


def record_at(operations, index):
    """Record `index` of a list as text, or a note that the list has ended."""
    start = index * RECORD_SIZE
    if start + RECORD_SIZE > len(operations):
        return "(nothing: the run had ended)"
    return dos_harness.describe(*dos_harness.RECORD.unpack_from(operations, start))


def first_difference(dos, host):
    """Index of the first record that differs, or None when the lists are equal."""
    if dos == host:
        return None
    dos_view, host_view = memoryview(dos), memoryview(host)
    chunk = 4096 * RECORD_SIZE
    start = 0
    while dos_view[start:start + chunk] == host_view[start:start + chunk]:
        start += chunk
    index = start // RECORD_SIZE
    while dos_view[index * RECORD_SIZE:(index + 1) * RECORD_SIZE] == \
            host_view[index * RECORD_SIZE:(index + 1) * RECORD_SIZE]:
        index += 1
    return index


def place_in_pass(operations, index):
    """The pass (from 1) that record `index` belongs to and its index within it."""
    kinds = bytes(memoryview(operations)[0::RECORD_SIZE])
    limit = min(index, len(kinds))
    pass_number = kinds.count(KEY_TEST_KIND, 0, limit) + 1
    last_key = kinds.rfind(KEY_TEST_KIND, 0, limit)
    return pass_number, index - (last_key + 1)


def report_difference(dos, host, index):
    pass_number, in_pass = place_in_pass(host, index)
    lines = [f"DODECA.COM and the host differ at operation {index} of the run: "
             f"pass {pass_number}{' (with the set-up)' if pass_number == 1 else ''}, "
             f"index {in_pass} within the pass"]
    for before in range(max(0, index - CONTEXT), index):
        lines.append(f"  both:  {record_at(host, before)}")
    lines.append(f"  DOS:   {record_at(dos, index)}")
    lines.append(f"  host:  {record_at(host, index)}")
    lines.append(f"(DOS made {len(dos) // RECORD_SIZE} operations, the host {len(host) // RECORD_SIZE})")
    return "\n".join(lines)


def run_host(program, passes, folder):
    """The host's records, exit status and standard output for `passes` passes."""
    path = os.path.join(folder, "host.ops")
    done = subprocess.run([program, str(passes), path], stdout=subprocess.PIPE, check=False)
    # Its own failures end it with 2 (or a signal); else it ends with the program's status.
    if done.returncode < 0 or done.returncode == 2:
        raise SystemExit(f"{program} failed with status {done.returncode}")
    with open(path, "rb") as f:
        return f.read(), done.returncode, done.stdout


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--com", required=True, help="DODECA.COM")
    parser.add_argument("--host", required=True, help="the dos_host_operations program")
    parser.add_argument("--passes", type=int, required=True)
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    with tempfile.TemporaryDirectory() as folder:
        host, host_status, host_output = run_host(args.host, args.passes, folder)

    started = time.monotonic()
    dos = dos_harness.DosRun(dos_harness.load_image(args.com), args.passes).run()
    seconds = time.monotonic() - started

    failures = []
    index = first_difference(dos.operations, host)
    if index is not None:
        failures.append(report_difference(dos.operations, host, index))
    if dos.status != host_status:
        failures.append(f"DOS exit status {dos.status}, the host's {host_status}")
    # DOS ends the banner's line with CR LF where the host writes "\n".
    if bytes(dos.output) != host_output.replace(b"\n", b"\r\n"):
        failures.append(f"DOS wrote {bytes(dos.output)!r}, the host {host_output!r}")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"{dos.key_tests} passes, {len(host) // RECORD_SIZE} operations alike, "
          f"status {dos.status}; DOS run in {seconds:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
