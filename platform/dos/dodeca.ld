/* A .COM program's layout: DOS loads the image at offset 0x100 of one
   segment and jumps to its first byte, so the start-up's section comes
   first. Code, data, BSS and the stack share the 64 KiB segment. The link
   makes an ELF file, which keeps the symbols; add_com_program
   (platform/dos/CMakeLists.txt) copies its bytes from 0x100 on into the
   flat image with objcopy -O binary. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(start)

/* The program segment prefix lies below the image; the test build reads its
   command tail (tests/dos/programs/program_segment.h). */
commandTailLength = 0x80;
commandTail = 0x81;

/* Nothing loads the ELF file itself. Its code and its data are segments of
   their own only so that ld does not warn of one that is writable and
   executable. */
PHDRS
{
    code PT_LOAD FLAGS(5);
    data PT_LOAD FLAGS(6);
}

SECTIONS
{
    . = 0x100;
    .text : { *(.startup) *(.text .text.*) } :code
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) } :data
    /* Nothing runs static constructors. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors would not run")
    .bss (NOLOAD) : {
        bssStart = .;
        *(.bss .bss.*) *(COMMON)
        bssEnd = .;
    }
    /* The stack grows down from the top of the segment. */
    ASSERT(bssEnd <= 0xE000, "less than 8 KiB left for the stack")
    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
