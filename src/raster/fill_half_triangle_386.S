# fillHalfTriangle for the 386, by hand: the row loop with the span filler
# inside it, the innermost loops of every frame. fill_triangle.cpp and
# fill_span.cpp beside it hold the reference, which every other build uses;
# this gives the same port writes and the same stores, value for value and
# in the same order, with about half the instructions a span. The DOS build
# takes it in place of the C++ fillHalfTriangle while DODECA_DOS_ASSEMBLY is
# on.
#
# Per row: the edges' integer parts are the high words of their 16.16
# positions, read straight from memory. A run that ends inside its first
# byte is one Map Mask write (planes from the run's own up to its last) and
# one byte. Any other run is a first byte from its plane up (unless it
# starts on a byte), then the whole bytes under all four planes as words
# with an odd byte last, then a last byte from plane 0 up.
#
# The rows of a page lie on screen, so a row's first byte is its row offset
# plus x / 4, and its plane is x & 3: a row starts on a byte, since 320 is a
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
        .set    rowBytes, PLANAR_ROW_BYTES
        .set    sequencerIndexPort, VGA_SEQUENCER_INDEX_PORT
        .set    allPlanes, (0x0F << 8) | VGA_SEQUENCER_MAP_MASK # mask 0x0F above the index

        .section .bss
        .balign 4
left:   .space  4                       # 16.16 x of the left edge
right:  .space  4
rowOffset:
        .space  2                       # the row's first byte in the page
rows:   .space  2                       # rows still to fill
colourPair:
        .space  2                       # fillColour in both bytes

# One copy of the row loop for each direction, so that a row's step is an
# immediate. Expects DX = 0x3C4, ES on the video window, ESI and EBP the
# left and right slopes, and the upper halves of EBX and ECX clear for the
# tables' scaled indices.
        .macro  rowLoop step
1:      movw    left+2, %bx
        movw    right+2, %cx
        subw    %bx, %cx                # count - 1
        movw    %bx, %di
        shrw    $2, %di
        addw    rowOffset, %di          # the run's first byte
        andw    $3, %bx                 # and its plane
        jz      5f
        addw    %bx, %cx                # the plane of the run's last pixel,
        cmpw    $3, %cx                 # counted from the first byte's plane 0
        jbe     4f
        # A first byte from the run's plane up, then what is left from plane 0.
        movw    mapMaskFromPlane(,%ebx,2), %ax
        outw    %ax, %dx
        movb    fillColour, %al
        stosb
        cmpw    $7, %cx                 # fewer than 4 pixels left: a last
        jb      8f                      # byte only
        subw    $3, %cx                 # the pixels left
6:      # Whole bytes under all four planes: words, and an odd byte last.
        movw    $allPlanes, %ax
        outw    %ax, %dx
        movw    %cx, %bx
        shrw    $3, %cx                 # words; the carry is an odd byte
        movw    colourPair, %ax
        rep stosw
        jnc     3f
        stosb
3:      andw    $3, %bx                 # the pixels beyond the whole bytes
        jz      2f
        movw    mapMaskUpToPlane-2(,%ebx,2), %ax # the last byte, planes 0 up
7:      outw    %ax, %dx
        movb    fillColour, %al
        stosb
2:      addl    %esi, left
        addl    %ebp, right
        addw    $\step, rowOffset
        decw    rows
        jnz     1b
        jmp     9f
8:      movw    mapMaskUpToPlane-8(,%ecx,2), %ax # CX - 3 pixels, planes 0 up
        jmp     7b
4:      movw    mapMaskFromPlane(,%ebx,2), %ax # the whole run in its first byte
        andw    mapMaskUpToPlane(,%ecx,2), %ax
        jmp     7b
5:      cmpw    $3, %cx                 # a run that starts on a byte
        ja      0f
        movw    mapMaskUpToPlane(,%ecx,2), %ax # four pixels or fewer: one byte
        jmp     7b
0:      incw    %cx                     # the count
        jmp     6b
9:
        .endm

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
1:      pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        pushw   %es
        pushw   %gs                     # on the window, as the start-up left it
        popw    %es

        # The first row's offset, from the row's linear index y * 320 as a
        # 16-bit value, as the reference takes it.
        imulw   $screenWidth, halfTriangle+scanY, %ax
        shrw    $2, %ax
        addw    fillPage, %ax
        movw    %ax, rowOffset
        movb    fillColour, %al
        movb    %al, %ah
        movw    %ax, colourPair

        # Downward when the base lies below the apex, else upward; the scan
        # stops one row beyond the base, where it leaves scanY.
        movw    halfTriangle+baseY, %di
        cmpw    halfTriangle+scanY, %di
        jg      2f
        negw    %cx
        decw    %di
        jmp     3f
2:      incw    %di
3:      movw    %di, halfTriangle+scanY
        movw    %cx, %di
        incw    %di
        movw    %di, rows               # the apex row and every line to the base

        # Both slopes truncated toward zero, as edgeSlope divides.
        movswl  %cx, %ecx
        movw    halfTriangle+leftX, %ax
        subw    halfTriangle+apexX, %ax
        shll    $16, %eax
        cltd
        idivl   %ecx
        movl    %eax, %esi
        movw    halfTriangle+rightX, %ax
        subw    halfTriangle+apexX, %ax
        shll    $16, %eax
        cltd
        idivl   %ecx
        movl    %eax, %ebp
        movw    halfTriangle+apexX, %ax
        shll    $16, %eax
        movl    %eax, left
        movl    %eax, right

        xorl    %ebx, %ebx
        xorl    %ecx, %ecx
        movw    $sequencerIndexPort, %dx
        # The scan's end, set above, lies beyond the base in its direction.
        movw    halfTriangle+baseY, %ax
        cmpw    halfTriangle+scanY, %ax
        jl      .Ldown
        rowLoop -rowBytes
        jmp     .Ldone
.Ldown: rowLoop rowBytes

.Ldone: popw    %es
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   fillHalfTriangle, . - fillHalfTriangle
