# The floppy's boot sector. The BIOS loads it at 0000:7C00 and jumps to its
# first byte with the boot drive in DL. It reads the loader from the
# reserved sectors that follow it to LOADER_SEGMENT:0000 and the program's
# image to PROGRAM_SEGMENT:0100, where a .COM is loaded, and jumps to the
# loader. Everything here runs before the loader's processor check, so it
# is 8086 code, which the assembler holds it to.

#include "boot_layout.h"

        .code16
        .arch   i8086
        .section .boot, "ax"
        .globl  bootStart
bootStart:
        jmp     bootCode
        nop

# The BIOS parameter block of a 1.44 MB floppy formatted with FAT12, which
# the image maker fills in; DOS reads it to use the disk, and a BIOS that
# boots a USB stick as a floppy may patch its geometry.
        .org    BPB_RESERVED_SECTORS
reservedSectors:
        .org    BPB_SECTORS_PER_TRACK
sectorsPerTrack:
        .org    BPB_HEADS
heads:
        .org    BPB_END

bootCode:
        # CS:IP may be 0000:7C00 or 07C0:0000; the far jump makes it the
        # latter, which this sector's offsets from 0 assume.
        ljmp    $BOOT_SEGMENT, $1f
1:      cli
        xorw    %ax, %ax
        movw    %ax, %ss
        movw    $0x7C00, %sp
        sti
        movw    %cs, %ax
        movw    %ax, %ds
        cld
        movb    %dl, bootDrive

        # A floppy's geometry is the BPB's: a BIOS asked of a floppy drive
        # may answer with the drive's largest media (36 sectors a track for
        # a 2.88 MB drive), and one that boots a stick as a floppy emulates
        # the BPB's. A stick booted as a hard disk has the geometry the BIOS
        # gives it, which it tells.
        testb   $0x80, %dl
        jz      2f
        movb    $0x08, %ah
        pushw   %es
        int     $0x13
        popw    %es
        jc      2f
        andw    $0x3F, %cx
        jz      2f
        movw    %cx, sectorsPerTrack
        movb    %dh, %dl
        xorb    %dh, %dh
        incw    %dx
        movw    %dx, heads
2:
        movw    $1, %ax
        movw    reservedSectors, %cx
        decw    %cx
        movw    $LOADER_SEGMENT, %dx
        call    readSectors
        movw    programSector, %ax
        movw    programSectors, %cx
        movw    $PROGRAM_SEGMENT + 0x10, %dx
        call    readSectors
        movb    bootDrive, %dl
        ljmp    $LOADER_SEGMENT, $0

# Read CX sectors from logical sector AX on into memory from DX:0000 on,
# one at a time: one sector never crosses a track or, at these
# paragraph-aligned places below 128 KiB, a 64 KiB boundary of the DMA.
readSectors:
        jcxz    4f
        pushw   %ax
        pushw   %cx
        pushw   %dx
        movw    %dx, %es
        # Sector = LBA mod sectors per track + 1; head and cylinder from
        # the quotient.
        xorw    %dx, %dx
        divw    sectorsPerTrack
        movb    %dl, %cl
        incb    %cl
        xorw    %dx, %dx
        divw    heads
        movb    %dl, %dh
        movb    %al, %ch
        # Cylinder bits 8 and 9 go into CL's top two bits.
        rorb    %ah
        rorb    %ah
        andb    $0xC0, %ah
        orb     %ah, %cl
        movb    bootDrive, %dl
        movw    $3, %si
3:      xorw    %bx, %bx
        movw    $0x0201, %ax
        int     $0x13
        jnc     5f
        xorb    %ah, %ah
        int     $0x13
        decw    %si
        jnz     3b
        movw    $readFailed, %si
        jmp     fail
5:      popw    %dx
        popw    %cx
        popw    %ax
        incw    %ax
        addw    $512 / 16, %dx
        loop    readSectors
4:      ret

# Say why the disk does not start and restart the machine on a key, as
# int 19h's bootstrap does.
fail:
        lodsb
        testb   %al, %al
        jz      6f
        movb    $0x0E, %ah
        movw    $0x0007, %bx
        int     $0x10
        jmp     fail
6:      xorb    %ah, %ah
        int     $0x16
        int     $0x19

readFailed:
        .asciz  "DODECA.IMG does not read from this disk.\r\npress a key to start again"

bootDrive:
        .byte   0

        .org    BOOT_PROGRAM_SECTOR
programSector:
        .word   0
programSectors:
        .word   0
        .org    BOOT_SIGNATURE
        .byte   0x55, 0xAA
