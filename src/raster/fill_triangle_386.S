# The triangle's set-up for the 386, by hand: fillTriangle's sort of the
# corners by row, the split at the middle corner and both halves, scanned
# by the 386 row loop (fill_half_triangle_386.S) with the edges in
# registers rather than through a call of fillHalfTriangle each. The
# reference is fillTriangle in fill_triangle.cpp, which every other build
# uses; this gives the same halves, with the same divisions and the same
# rounding, so the same port writes and stores. In the DOS build, while
# DODECA_DOS_ASSEMBLY is on, fillTriangle puts its corners into
# triangleCorners and calls this.
#
# The corners' layout comes from triangle_corners_layout.h, which
# fill_triangle.h holds TriangleCorner to; the row from
# planar_layout_numbers.h.

#include "raster/half_triangle_layout.h"
#include "raster/triangle_corners_layout.h"
#include "vga/planar_layout_numbers.h"

        .code16

        .set    cornerX, TRIANGLE_CORNER_X
        .set    cornerY, TRIANGLE_CORNER_Y
        .set    cornerSize, TRIANGLE_CORNER_SIZE
        .set    leftX, HALF_TRIANGLE_LEFT_X
        .set    rightX, HALF_TRIANGLE_RIGHT_X
        .set    screenWidth, PLANAR_SCREEN_WIDTH

        .text
        .globl  fillTriangleCorners
        .type   fillTriangleCorners, @function
# void fillTriangleCorners(): called as the compiler calls, 32-bit return
# address, EBX, ESI, EDI, EBP and ES kept.
fillTriangleCorners:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        pushw   %es
        call    startSpans

        # SI, DI and BX point at the corners P, Q and R, sorted by row as
        # sortPair sorts them: only a strictly higher corner moves up. Their
        # upper halves stay clear, as scanHalf needs EBX's.
        movl    $triangleCorners, %esi
        movl    $triangleCorners + cornerSize, %edi
        movl    $triangleCorners + 2 * cornerSize, %ebx
        movw    cornerY(%di), %ax
        cmpw    cornerY(%si), %ax
        jge     1f
        xchgw   %si, %di
1:      movw    cornerY(%bx), %ax
        cmpw    cornerY(%si), %ax
        jge     1f
        xchgw   %si, %bx
1:      movw    cornerY(%bx), %ax
        cmpw    cornerY(%di), %ax
        jge     1f
        xchgw   %di, %bx

1:      movw    cornerY(%bx), %bp
        subw    cornerY(%di), %bp       # the lower half's lines, from R up to Q
        jnz     1f
        # A flat bottom, Q and R on one row: the upper half alone, to Q and
        # R in the order of their x.
        movw    cornerX(%di), %ax
        movw    cornerX(%bx), %dx
        cmpw    %dx, %ax
        jle     2f
        xchgw   %ax, %dx
2:      movw    %ax, halfTriangle+leftX
        movw    %dx, halfTriangle+rightX
        movzwl  cornerY(%di), %ecx
        subw    cornerY(%si), %cx       # the upper half's lines, from P down to Q
        jmp     3f

        # The long edge P-R crosses Q's row at x S: its slope truncated
        # toward zero, times Q's lines below P in 32 bits, whose high word
        # is the floor of the run. Both halves end at Q and S.
1:      movzwl  cornerY(%bx), %ecx
        subw    cornerY(%si), %cx       # the long edge's lines, from P down to R
        movw    cornerX(%bx), %ax
        subw    cornerX(%si), %ax
        shll    $16, %eax
        cltd
        idivl   %ecx
        movw    cornerY(%di), %cx
        subw    cornerY(%si), %cx       # the upper half's lines, from P down to Q
        imull   %ecx, %eax
        shrl    $16, %eax
        addw    cornerX(%si), %ax       # S
        movw    cornerX(%di), %dx       # and Q, in the order of their x
        cmpw    %dx, %ax
        jge     2f
        xchgw   %ax, %dx
2:      movw    %dx, halfTriangle+leftX
        movw    %ax, halfTriangle+rightX

        # The upper half, down from P, unless P lies on Q's row.
3:      jcxz    4f
        pushw   %bx
        pushw   %bp
        movzwl  cornerX(%si), %ebx
        imulw   $screenWidth, cornerY(%si), %ax
        addw    %bx, %ax
        movl    $screenWidth << 16, %edi
        call    scanHalf
        popw    %bp
        popw    %bx

        # The lower half, up from R, unless R lies on Q's row.
4:      movw    %bp, %cx
        jcxz    5f
        imulw   $screenWidth, cornerY(%bx), %ax
        movw    cornerX(%bx), %bx
        addw    %bx, %ax
        movl    $-(screenWidth << 16), %edi
        call    scanHalf

5:      popw    %es
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
        .size   fillTriangleCorners, . - fillTriangleCorners
