/* The boot sector: 512 bytes, run from offset 0 of BOOT_SEGMENT. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(bootStart)

SECTIONS
{
    . = 0;
    .boot : { *(.boot) }
    ASSERT(SIZEOF(.boot) == 512, "the boot sector is not one sector")
    /DISCARD/ : { *(.note*) *(.comment) }
}
