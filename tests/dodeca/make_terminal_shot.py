#!/usr/bin/env python3
"""Makes a screenshot of a terminal as check_terminal_picture reads it (a
binary PPM): the background, and on it, when a pass is named, that captured
picture with each VGA pixel an S by S block, in the colours of a rule.
Faults can be put in, for the checker to find.

  make_terminal_shot.py OUT.ppm RAW DAC WIDTH HEIGHT BACKGROUND [--pass K --scale S --at X,Y
      --colours exact|sixel-low|sixel-high] [--set X,Y,R,G,B]... [--text X,Y]...

BACKGROUND and the colours of --set are R,G,B. The sixel colours are the
lowest or the highest 8-bit value that still rounds back to the DAC's 6-bit
one (round(c * 63 / 255) == v), as a terminal may show either. --set puts one
screen pixel of a colour after the picture is drawn; --text draws a grey
6 by 13 cell there, as a letter of the terminal's text would be.
"""
import argparse
import math


def parse_numbers(text):
    return [int(part) for part in text.split(",")]


def widen(rule, v):
    if rule == "exact":
        return (v << 2) | (v >> 4)
    if rule == "sixel-low":
        return math.ceil((v - 0.5) * 255 / 63) if v > 0 else 0
    return math.floor((v + 0.5) * 255 / 63) if v < 63 else 255


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("raw")
    parser.add_argument("dac")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("background", type=parse_numbers)
    parser.add_argument("--pass", dest="pass_number", type=int)
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--at", type=parse_numbers, default=[0, 0])
    parser.add_argument("--colours", default="exact")
    parser.add_argument("--set", type=parse_numbers, action="append", default=[])
    parser.add_argument("--text", type=parse_numbers, action="append", default=[])
    args = parser.parse_args()

    screen = bytearray(bytes(args.background) * (args.width * args.height))

    def put(x, y, rgb):
        offset = (y * args.width + x) * 3
        screen[offset : offset + 3] = bytes(rgb)

    if args.pass_number is not None:
        with open(args.dac, "rb") as file:
            dac = file.read()
        colours = [bytes(widen(args.colours, v) for v in dac[i * 3 : i * 3 + 3]) for i in range(256)]
        with open(args.raw, "rb") as file:
            file.seek(args.pass_number * 64000)
            picture = file.read(64000)
        left, top = args.at
        s = args.scale
        for y in range(200 * s):
            row = b"".join(colours[index] * s for index in picture[(y // s) * 320 : (y // s + 1) * 320])
            offset = ((top + y) * args.width + left) * 3
            screen[offset : offset + len(row)] = row
    for left, top in args.text:
        for y in range(13):
            for x in range(6):
                if (x + y) % 3 == 0:
                    put(left + x, top + y, (170, 170, 170))
    for x, y, r, g, b in args.set:
        put(x, y, (r, g, b))
    with open(args.out, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (args.width, args.height))
        file.write(screen)


main()
