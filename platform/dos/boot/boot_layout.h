/* Where the floppy's pieces lie, on the disk and in memory: shared by the
   boot sector, the loader (both assembly) and the image maker (C++), so
   only preprocessor constants. */
#pragma once

/* The boot sector runs at BOOT_SEGMENT:0000 (0000:7C00, where the BIOS
   puts it), with its stack below it. */
#define BOOT_SEGMENT 0x07C0

/* The loader, from the reserved sectors after the boot sector, runs at
   LOADER_SEGMENT:0000 and may take the 32 KiB up to PROGRAM_SEGMENT. */
#define LOADER_SEGMENT 0x0800
#define LOADER_MAX_SECTORS 64

/* The program segment prefix that the loader makes; the program's image
   lies 256 bytes into the segment, as DOS loads a .COM, and the program
   takes the whole 64 KiB segment. */
#define PROGRAM_SEGMENT 0x1000

/* Offsets in the boot sector: the BIOS parameter block's fields that the
   boot code reads, its end, the two words in which the image maker leaves
   the program's first sector and its number of sectors, and the
   signature the BIOS looks for. */
#define BPB_RESERVED_SECTORS 0x0E
#define BPB_SECTORS_PER_TRACK 0x18
#define BPB_HEADS 0x1A
#define BPB_END 0x3E
#define BOOT_PROGRAM_SECTOR 0x1FA
#define BOOT_SIGNATURE 0x1FE
