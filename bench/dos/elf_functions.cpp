/*
 * Reads an i386 ELF file and yields the address ranges of its functions, but only once the file is
 * shown to match the given image. loadElfFunctions checks the header, reads the section headers,
 * flattens the loaded sections and compares them with the image, so the symbols' addresses are
 * known to describe its bytes. Only then are the symbol tables read and passed to
 * makeFunctionTable. Offsets and sizes taken from the file are tested against its length before
 * they are used.
 */
#include "elf_functions.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "harness/dos_machine.h"

namespace {

// The records are copied out as they lie in the file.
static_assert(std::endian::native == std::endian::little, "an i386 ELF file is little-endian");

// The offset in its segment at which DOS loads a .COM image.
constexpr uint32_t imageOrigin = 0x100;

// The record at `offset` of `file`; false where it does not fit.
template <typename Record> bool readRecord(const std::vector<uint8_t>& file, uint64_t offset, Record& record)
{
    // Subtracting after the first test cannot wrap, where adding the record size to a huge offset
    // could. In a file of 100 bytes a 52-byte header fits at offset 48 but not at 49.
    if (offset > file.size() || file.size() - offset < sizeof(Record)) {
        return false;
    }
    std::memcpy(&record, file.data() + offset, sizeof(Record));
    return true;
}

// The test of e_shentsize lets readSections step through the headers by sizeof(Elf32_Shdr).
bool isI386Elf(const Elf32_Ehdr& header)
{
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS32 &&
           header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_machine == EM_386 &&
           header.e_shentsize == sizeof(Elf32_Shdr);
}

bool readSections(const std::vector<uint8_t>& file, const Elf32_Ehdr& header,
                  std::vector<Elf32_Shdr>& sections)
{
    sections.resize(header.e_shnum);
    for (size_t n = 0; n < sections.size(); ++n) {
        if (!readRecord(file, header.e_shoff + uint64_t{n} * sizeof(Elf32_Shdr), sections[n])) {
            return false;
        }
    }
    return true;
}

// A SHT_NOBITS section occupies no bytes in the file, so its offset and size are not tested. The
// sum is taken in 64 bits because two 32-bit fields could wrap.
bool holdsSection(const std::vector<uint8_t>& file, const Elf32_Shdr& section)
{
    return section.sh_type == SHT_NOBITS || uint64_t{section.sh_offset} + section.sh_size <= file.size();
}

// What objcopy -O binary copies: every loaded section with contents at its
// address, from the image's origin on, zeros between them.
bool flattenSections(const std::vector<uint8_t>& file, const std::vector<Elf32_Shdr>& sections,
                     std::vector<uint8_t>& flat)
{
    for (const Elf32_Shdr& section : sections) {
        // Unallocated sections, such as symbols and debug data, never reach the image, and a
        // trailing .bss must not lengthen it.
        if ((section.sh_flags & SHF_ALLOC) == 0 || section.sh_type == SHT_NOBITS || section.sh_size == 0) {
            continue;
        }
        // An address below the origin would make the subtraction below wrap.
        if (section.sh_addr < imageOrigin || !holdsSection(file, section)) {
            return false;
        }
        const size_t start = section.sh_addr - imageOrigin;
        // Sections may come in any address order, so the buffer only grows, and resize zeroes the
        // gaps. A section at 0x120 of 0x10 bytes fills 0x20 to 0x2F and needs a size of at least
        // 0x30.
        flat.resize(std::max(flat.size(), start + section.sh_size));
        std::memcpy(flat.data() + start, file.data() + section.sh_offset, section.sh_size);
    }
    return true;
}

// The symbol's name from the string table `strings`; empty where it lies
// outside it or has no end.
std::string readName(const std::vector<uint8_t>& file, const Elf32_Shdr& strings, uint32_t offset)
{
    // The caller has already checked that the string table lies within the file; the search for
    // the terminator stops at the table's end.
    if (offset >= strings.sh_size) {
        return "";
    }
    const uint8_t* const first = file.data() + strings.sh_offset + offset;
    const auto* const end = static_cast<const uint8_t*>(std::memchr(first, 0, strings.sh_size - offset));
    return end == nullptr ? "" : std::string(first, end);
}

// Reserved indexes such as SHN_ABS are not places in the section list, so the bound is tested
// before the lookup.
bool isCode(const std::vector<Elf32_Shdr>& sections, uint16_t index)
{
    return index != SHN_UNDEF && index < sections.size() && (sections[index].sh_flags & SHF_EXECINSTR) != 0;
}

// Every function symbol in the code of the symbol table `symbols`; false
// where the table or its strings are not whole in the file.
bool readFunctionSymbols(const std::vector<uint8_t>& file, const std::vector<Elf32_Shdr>& sections,
                         const Elf32_Shdr& symbols, std::vector<FunctionSymbol>& found)
{
    // sh_link is the index of the string table that holds this table's names.
    if (symbols.sh_entsize != sizeof(Elf32_Sym) || symbols.sh_link >= sections.size() ||
        sections[symbols.sh_link].sh_type != SHT_STRTAB || !holdsSection(file, symbols) ||
        !holdsSection(file, sections[symbols.sh_link])) {
        return false;
    }
    const Elf32_Shdr& strings = sections[symbols.sh_link];
    // A partial entry at the end is ignored: of 40 bytes, the 16-byte entries at 0 and 16 are
    // read.
    for (uint32_t at = 0; at + sizeof(Elf32_Sym) <= symbols.sh_size; at += sizeof(Elf32_Sym)) {
        Elf32_Sym symbol;
        if (!readRecord(file, uint64_t{symbols.sh_offset} + at, symbol)) {
            return false;
        }
        if (ELF32_ST_TYPE(symbol.st_info) == STT_FUNC && isCode(sections, symbol.st_shndx)) {
            found.push_back({symbol.st_value, readName(file, strings, symbol.st_name), symbol.st_size});
        }
    }
    return true;
}

} // namespace

bool loadElfFunctions(const std::string& path, const std::vector<uint8_t>& image, FunctionTable& table,
                      std::string& error)
{
    std::vector<uint8_t> file;
    if (!readImageFile(path, file, error)) {
        return false;
    }
    Elf32_Ehdr header;
    std::vector<Elf32_Shdr> sections;
    if (!readRecord(file, 0, header) || !isI386Elf(header) || !readSections(file, header, sections)) {
        error = path + ": not an ELF file of i386 code";
        return false;
    }
    std::vector<uint8_t> flat;
    // The vectors must agree in length as well as in content.
    if (!flattenSections(file, sections, flat) || flat != image) {
        error = path + ": its loaded bytes are not the image's (one built since the other?)";
        return false;
    }
    std::vector<FunctionSymbol> functions;
    bool hasSymbols = false;
    // The highest end of any executable section, which closes the last function if its symbol has
    // no size.
    uint32_t codeEnd = 0;
    for (const Elf32_Shdr& section : sections) {
        if (section.sh_type == SHT_SYMTAB) {
            hasSymbols = true;
            if (!readFunctionSymbols(file, sections, section, functions)) {
                error = path + ": its symbol table is not whole";
                return false;
            }
        }
        if ((section.sh_flags & SHF_EXECINSTR) != 0) {
            codeEnd = std::max(codeEnd, section.sh_addr + section.sh_size);
        }
    }
    if (!hasSymbols) {
        error = path + ": no symbol table";
        return false;
    }
    // The caller's table is assigned only here, so a failure leaves it as it was.
    table = makeFunctionTable(functions, codeEnd);
    return true;
}
