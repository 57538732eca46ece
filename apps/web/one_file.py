#!/usr/bin/env python3
"""dodeca.html, the web page in one file: the site's index.html with the
site's own dodeca.js and dodeca.wasm inside it, so that it runs opened from
disk, where a browser fetches no WebAssembly, and needs nothing beside it:

    one_file.py INDEX_HTML DODECA_JS DODECA_WASM OUTPUT

Both go into data blocks (<script type="text/plain">, which a browser
parses and never runs) where index.html has its marker, ahead of the page's
script, which starts dodeca.js from its block and instantiates dodeca.wasm
from the bytes of its block, in base64, when it finds them.
"""

import base64
import os
import re
import sys

MARKER = ("<!-- In dodeca.html, the page in one file, dodeca.js and dodeca.wasm are\n"
          "     here, inline (apps/web/one_file.py). -->")
# What ends a script's text early, or makes the HTML parser read past its
# end (a comment opened before a script tag), inside a data block.
UNSAFE_IN_SCRIPT = re.compile(r"</script|<!--|<script", re.IGNORECASE)


def one_file(page, program, wasm):
    if page.count(MARKER) != 1:
        raise ValueError(f"index.html has its marker {page.count(MARKER)} times, not once: {MARKER}")
    unsafe = UNSAFE_IN_SCRIPT.search(program)
    if unsafe:
        raise ValueError(f"dodeca.js holds {unsafe.group(0)!r}, which would end its block in the page")
    if wasm[:4] != b"\0asm":
        raise ValueError("dodeca.wasm is not WebAssembly")
    blocks = ('<script id="dodeca-js" type="text/plain">' + program + "</script>\n"
              '<script id="dodeca-wasm" type="text/plain">' + base64.b64encode(wasm).decode("ascii")
              + "</script>")
    return page.replace(MARKER, blocks)


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    index_html, dodeca_js, dodeca_wasm, output = argv
    with open(index_html, encoding="utf-8") as f:
        page = f.read()
    with open(dodeca_js, encoding="utf-8") as f:
        program = f.read()
    with open(dodeca_wasm, "rb") as f:
        wasm = f.read()
    try:
        text = one_file(page, program, wasm)
    except ValueError as error:
        print(f"one_file.py: {error}", file=sys.stderr)
        return 1
    # A build stopped halfway leaves the last whole dodeca.html, never a part.
    partial = output + ".partial"
    with open(partial, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
