/* The loader: run from offset 0 of LOADER_SEGMENT, its start first. It has
   no BSS, since what the boot sector reads is all it has: its variables
   are data. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(loaderStart)

SECTIONS
{
    . = 0;
    .text : { *(.loaderStart) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss : { *(.bss .bss.*) *(COMMON) }
    ASSERT(SIZEOF(.bss) == 0, "the loader's variables must be data")
    ASSERT(. <= 64 * 512, "the loader is larger than its 32 KiB")
    /DISCARD/ : { *(.note*) *(.comment) }
}
