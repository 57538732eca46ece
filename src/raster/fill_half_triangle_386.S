# fillHalfTriangle for the 386, by hand: the row loop with the span filler
# inside it (scanHalf), the innermost loops of every frame. fill_triangle.cpp
# and fill_span.cpp beside it hold the reference, which every other build
# uses; this gives the same port writes and the same stores, value for value
# and in the same order, with about half the instructions a span. The DOS
# build takes it in place of the C++ fillHalfTriangle while
# DODECA_DOS_ASSEMBLY is on. The 386 set-up of fillTriangle
# (fill_triangle_386.S) hands its halves to scanHalf in registers; the entry
# fillHalfTriangle, which takes a half from the record as the reference
# does, serves the test build FILLCASE.COM.
#
# Per row: the edges are 16.16 positions in the pixel's linear index
# y * 320 + x, and their integer parts, the high words, are read straight
# from memory. A run that ends inside its first
# byte is one Map Mask write (planes from the run's own up to its last) and
# one byte. Any other run is a first byte from its plane up (unless it
# starts on a byte), then the whole bytes under all four planes as words
# with an odd byte last, then a last byte from plane 0 up.
#
# ES is the page's own segment, so a run's first byte is its index / 4, and
# its plane is the index & 3: a row starts on a byte, since 320 is a
# multiple of 4.
#
# What it shares with the C++ comes from the same headers: the record's
# offsets, which fill_triangle.h holds HalfTriangle to, the row's numbers,
# from which planar_layout.h makes its own, and the sequencer's, from which
# vga_registers.h makes its own. The Map Mask words are the span filler's
# own tables (span_map_masks.h, in fill_span.cpp), a word by plane. The
# names it defines and reads have C linkage on the C++ side.

#include "platform/vga_register_numbers.h"
#include "raster/half_triangle_layout.h"
#include "vga/planar_layout_numbers.h"

        .code16

        .set    apexX, HALF_TRIANGLE_APEX_X
        .set    scanY, HALF_TRIANGLE_SCAN_Y
        .set    leftX, HALF_TRIANGLE_LEFT_X
        .set    baseY, HALF_TRIANGLE_BASE_Y
        .set    rightX, HALF_TRIANGLE_RIGHT_X

        .set    screenWidth, PLANAR_SCREEN_WIDTH
        .set    sequencerIndexPort, VGA_SEQUENCER_INDEX_PORT
        .set    allPlanes, (0x0F << 8) | VGA_SEQUENCER_MAP_MASK # mask 0x0F above the index

        .section .bss
        .balign 4
left:   .space  4                       # 16.16 linear index of the left edge
right:  .space  4                       # and of the right edge, less 3 pixels
rows:   .space  2                       # rows still to fill
colourPair:
        .space  2                       # fillColour in both bytes

        .text
        .globl  fillHalfTriangle
        .type   fillHalfTriangle, @function
# void fillHalfTriangle(): called as the compiler calls, 32-bit return
# address, EBX, ESI, EDI, EBP and ES kept.
fillHalfTriangle:
        movw    halfTriangle+baseY, %cx
        subw    halfTriangle+scanY, %cx # lines, with the direction's sign
        jnz     1f
        retl
1:      pushl   %ebx                    # no flags change before the jg
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        pushw   %es
        movw    halfTriangle+scanY, %si
        movl    $screenWidth << 16, %edi # a row, in the 16.16 linear index
        movw    halfTriangle+baseY, %ax
        # Downward when the base lies below the apex, else upward; the scan
        # stops one row beyond the base, where it leaves scanY.
        jg      2f
        negw    %cx
        negl    %edi
        decw    %ax
        jmp     3f
2:      incw    %ax
3:      movw    %ax, halfTriangle+scanY
        movzwl  %cx, %ecx
        call    startSpans
        movzwl  halfTriangle+apexX, %ebx
        imulw   $screenWidth, %si, %ax
        addw    %bx, %ax
        call    scanHalf
        popw    %es
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   fillHalfTriangle, . - fillHalfTriangle

        .globl  startSpans
        .type   startSpans, @function
# startSpans, a near call from fillHalfTriangle and fillTriangleCorners:
# ES on fillPage and colourPair from fillColour, for the spans of one
# triangle. Changes AX and BX.
startSpans:
        # ES on the page itself (a multiple of 16 at most 0xC000, so that
        # the byte y * 80 + x / 4, below 16384, never wraps past the window),
        # which leaves DI the run's byte in the page.
        movw    fillPage, %ax
        shrw    $4, %ax
        movw    %gs, %bx                # on the window, as the start-up left it
        addw    %bx, %ax
        movw    %ax, %es
        movb    fillColour, %al
        movb    %al, %ah
        movw    %ax, colourPair
        ret
        .size   startSpans, . - startSpans

        .globl  scanHalf
        .type   scanHalf, @function
# scanHalf, a near call from fillHalfTriangle and fillTriangleCorners after
# startSpans: fills the half from its apex row to its base row, both
# included, between the apex and halfTriangle's leftX and rightX, one span
# a row. EBX holds the apex's x, AX the apex's linear index (16 bits), ECX
# the count of lines (more than 0) and EDI a row in the 16.16 index, 320 << 16
# downward or its negative upward; the upper halves of EBX and ECX are clear.
# Changes EAX, EBX, ECX, EDX, ESI, EDI and EBP, and leaves the upper halves
# of EBX and ECX clear.
scanHalf:
        leaw    1(%ecx), %dx
        movw    %dx, rows               # the apex row and every line to the base

        # Both edges walk the pixel's linear index y * 320 + x in 16.16, the
        # row's step added into each slope: adding whole units leaves the
        # fraction and its floor as the reference has them, and the high
        # word wraps at 16 bits as the reference's index does. The right
        # edge walks 3 pixels short of the run's last pixel, so that the
        # pixels after a first byte come out of one subtraction and one
        # addition.
        shll    $16, %eax
        movl    %eax, left
        subl    $3 << 16, %eax
        movl    %eax, right

        # Both slopes truncated toward zero, as edgeSlope divides, by the
        # count of lines.
        movw    halfTriangle+leftX, %ax
        subw    %bx, %ax
        shll    $16, %eax
        cltd
        idivl   %ecx
        leal    (%eax,%edi), %esi
        movw    halfTriangle+rightX, %ax
        subw    %bx, %ax
        shll    $16, %eax
        cltd
        idivl   %ecx
        leal    (%eax,%edi), %ebp

        # The scaled indices below need the upper halves of EBX and ECX
        # clear, as the caller leaves them: only their low words change.
        movw    $sequencerIndexPort, %dx

        # One byte of the run, under the Map Mask word in AX.
        .macro  fillByte
        outw    %ax, %dx
        movb    fillColour, %al
        stosb
        .endm

        # The edges on to the next row, and the next row's run; each way
        # through a row ends in a copy of its own.
        .macro  nextRow
        addl    %esi, left
        addl    %ebp, right
        decw    rows
        jnz     nextRun
        ret
        .endm

        # Whole bytes under all four planes: words, and an odd byte last;
        # then what is left from plane 0 up. CX is the run's pixels from
        # the first of these bytes on.
        .macro  fillWholeBytes
        movw    $allPlanes, %ax
        outw    %ax, %dx
        movw    %cx, %bx
        shrw    $3, %cx                 # words; the carry is an odd byte
        movw    colourPair, %ax
        rep stosw
        jnc     1f
        stosb
1:      andw    $3, %bx                 # the pixels beyond the whole bytes
        jz      2f
        movw    mapMaskUpToPlane-2(,%ebx,2), %ax # the last byte, planes 0 up
        fillByte
2:      nextRow
        .endm

nextRun:
        movw    left+2, %di
        movw    right+2, %cx            # the run's last pixel, less 3
        movw    %di, %bx
        shrw    $2, %di                 # the run's first byte
        andw    $3, %bx                 # and its plane
        jz      5f
        subw    left+2, %cx
        addw    %bx, %cx                # the pixels after the first byte
        jle     4f                      # none: the run ends in that byte
        # A first byte from the run's plane up, then what is left from plane 0.
        movw    mapMaskFromPlane(,%ebx,2), %ax
        fillByte
        cmpw    $4, %cx                 # fewer than 4 pixels left: a last
        jb      8f                      # byte only
        fillWholeBytes
8:      movw    mapMaskUpToPlane-2(,%ecx,2), %ax # CX pixels, planes 0 up
        fillByte
        nextRow
4:      addw    $3, %cx                 # the last pixel's plane, for a whole
        movw    mapMaskFromPlane(,%ebx,2), %ax # run in its first byte
        andw    mapMaskUpToPlane(,%ecx,2), %ax
        fillByte
        nextRow
        # A run that starts on a byte: CX becomes its count less 4, whose
        # sign alone tells a run of 4 pixels or more, as the subtraction
        # overflows as a signed word on row 102, which crosses index 32768.
        # Four pixels are one byte either way.
5:      subw    left+2, %cx
        jns     0f
        addw    $3, %cx                 # three pixels or fewer: one byte
        movw    mapMaskUpToPlane(,%ecx,2), %ax
        fillByte
        nextRow
0:      addw    $4, %cx                 # the count
        fillWholeBytes
        .size   scanHalf, . - scanHalf
