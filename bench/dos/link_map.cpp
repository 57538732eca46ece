/*
 * Turns the symbols of a link into sorted address ranges and finds the range that holds an offset.
 * loadFunctions takes the bounds of .text and its symbols from the map's text; where those are too
 * few, or a relink is asked for, it runs the link command again with ELF output in a temporary
 * folder and reads nm's listing instead. The ELF symbols count only if the relinked code equals
 * the image byte for byte. Either list goes through makeFunctionTable, whose sorted starts the two
 * lookups need for their binary searches. Child programs hand back their output through files in
 * that temporary folder.
 */
#include "link_map.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>

namespace {

// The name at index 0, so that a lookup's 0 for "no function" still indexes `names`.
const char* const noSymbol = "(no symbol)";

// Binary mode keeps the bytes as they are, which the comparison of the relinked code with the
// image needs. An empty file is a success with empty text.
bool readText(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// std::stoul throws when it finds no digit, so callers pass text already known to be a hex number.
uint32_t parseHex(const std::string& digits)
{
    return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
}

// The .text output section's start and end, from ld's -Map output.
bool findTextSection(const std::string& mapText, uint32_t& start, uint32_t& end)
{
    // The name must start in column 0, which keeps out the input sections, indented by a space. A
    // line `.text 0x0100 0x2000` gives start 0x100 and end 0x2100, the end being the first address
    // past the section.
    static const std::regex section(R"(^(\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+))");
    for (const std::string& line : splitLines(mapText)) {
        std::smatch match;
        if (std::regex_search(line, match, section) && match[1] == ".text") {
            start = parseHex(match[2]);
            end = start + parseHex(match[3]);
            return true;
        }
    }
    return false;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Takes negative char values too, for which std::isspace is undefined.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// At `at`, after any white space (new lines too): "0x" and hex digits up to
// white space. Leaves `at` past them.
bool readAddress(const std::string& text, size_t& at, uint32_t& address)
{
    // At least one white space must come first, so an address glued to the text before it is
    // refused. On failure `at` may already have moved past the white space.
    const size_t begin = at;
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    if (at == begin || text.compare(at, 2, "0x") != 0) {
        return false;
    }
    size_t digits = at + 2;
    while (digits < text.size() && isHexDigit(text[digits])) {
        ++digits;
    }
    if (digits == at + 2) {
        return false;
    }
    address = parseHex(text.substr(at + 2, digits - at - 2));
    at = digits;
    return true;
}

// Every symbol that the map places in .text. ld lists only global symbols,
// each on a line of its own below its input section; assignments (`name =
// value`) are not symbols. The build keeps a section a function
// (-ffunction-sections), so the input sections `.text.NAME` name the
// functions that link-time optimisation made local too: a section's name on
// its line, its address and size after it, on the same line or the next.
std::vector<FunctionSymbol> readMapSymbols(const std::string& mapText, uint32_t start, uint32_t end)
{
    // Matches an address followed by a name. An input section's line starts with the section's
    // name instead and so fails here.
    static const std::regex symbol(R"(^\s+0x([0-9a-f]+)\s+(\S.*)$)");
    std::vector<FunctionSymbol> found;
    for (const std::string& line : splitLines(mapText)) {
        std::smatch match;
        if (!std::regex_search(line, match, symbol)) {
            continue;
        }
        std::string name = match[2];
        // A long section name pushes its address and size onto the next line, which also matches;
        // there the "name" starts with the size's 0x and is dropped.
        if (name.find('=') != std::string::npos || name.rfind("0x", 0) == 0) {
            continue;
        }
        name = trim(name);
        const uint32_t address = parseHex(match[1]);
        if (address >= start && address < end) {
            found.push_back({address, name, 0});
        }
    }
    // The second pass walks the raw text, `line` being the offset of a line's first character,
    // because an entry can run over two lines.
    const std::string sectionPrefix = " .text.";
    size_t line = 0;
    while (line < mapText.size()) {
        if (mapText.compare(line, sectionPrefix.size(), sectionPrefix) == 0) {
            const size_t nameStart = line + sectionPrefix.size();
            size_t cursor = nameStart;
            while (cursor < mapText.size() && !isSpace(mapText[cursor])) {
                ++cursor;
            }
            const size_t nameEnd = cursor;
            uint32_t address = 0;
            uint32_t size = 0;
            // Both reads move the same cursor: in ` .text.draw`, new line, `0x0140 0x30 draw.o`,
            // the first takes 0x140 and the second 0x30. The size only confirms the form of the
            // entry and is not kept.
            if (nameEnd > nameStart && readAddress(mapText, cursor, address) &&
                readAddress(mapText, cursor, size)) {
                // A symbol found by the first pass keeps its address; the section's name only
                // fills in where there is none.
                const bool seen = std::any_of(found.begin(), found.end(), [address](const FunctionSymbol& s) {
                    return s.address == address;
                });
                if (address >= start && address < end && !seen) {
                    found.push_back({address, mapText.substr(nameStart, nameEnd - nameStart), 0});
                }
            }
        }
        const size_t newline = mapText.find('\n', line);
        if (newline == std::string::npos) {
            break;
        }
        line = newline + 1;
    }
    std::sort(found.begin(), found.end(), [](const FunctionSymbol& a, const FunctionSymbol& b) {
        return a.address != b.address ? a.address < b.address : a.name < b.name;
    });
    return found;
}

std::string demangle(const std::string& name)
{
    // Without this test a plain C name could be read as an encoded type: __cxa_demangle turns `i`
    // into `int`.
    if (name.rfind("_Z", 0) != 0) {
        return name;
    }
    int status = 0;
    // The buffer comes from malloc, hence std::free as the deleter. If demangling fails the
    // mangled name is returned.
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : name;
}

// The words of a command line as a POSIX shell splits them: quotes and
// backslashes, no expansions (CMake's link.txt needs no more).
std::vector<std::string> splitCommand(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word: `a '' b` gives three words, `a  b` two.
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'' || c == '"') {
            inWord = true;
            for (++i; i < line.size() && line[i] != c; ++i) {
                // Inside double quotes a backslash escapes only these four characters and
                // otherwise stays in the word; inside single quotes it is always literal.
                if (c == '"' && line[i] == '\\' && i + 1 < line.size() &&
                    std::string("\"\\$`").find(line[i + 1]) != std::string::npos) {
                    ++i;
                }
                word += line[i];
            }
        } else if (c == '\\' && i + 1 < line.size()) {
            inWord = true;
            word += line[++i];
        } else if (isSpace(c)) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            // Quoted and bare pieces that touch join up, so `-DX="a b"` is the one word `-DX=a b`.
            inWord = true;
            word += c;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// Run `argv` in `folder` with its standard output and error into files; its
// exit status, or -1 when it could not be run.
int runCommand(const std::vector<std::string>& argv, const std::string& folder, const std::string& outputPath,
               const std::string& errorPath)
{
    // No shell is involved: the words reach the program as they are, with no further quoting or
    // expansion.
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The files are opened before chdir, so relative output paths count from the caller's
        // folder and not from `folder`.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) {
            // _exit, not exit, so that the child neither runs the parent's exit handlers nor
            // flushes its copy of the parent's stdio buffers.
            _exit(127);
        }
        std::vector<char*> words;
        for (const std::string& word : argv) {
            words.push_back(const_cast<char*>(word.c_str()));
        }
        // execvp needs the null at the end. The pointers lead into `argv`, which must stay
        // unchanged until the call.
        words.push_back(nullptr);
        execvp(words[0], words.data());
        // Reached only when execvp fails; 127 is also what a shell returns for a command not
        // found.
        _exit(127);
    }
    int status = 0;
    // A child ended by a signal has no exit status and gives -1, so a caller's test against 0
    // covers that as well.
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The image's own link command (CMake's link.txt beside the map) with an
// ELF output, and its map, sent to `elfPath`'s folder.
bool makeRelinkCommand(const std::string& mapFolder, const std::string& mapPath, const std::string& elfPath,
                       std::vector<std::string>& command, std::string& error)
{
    // For `build/demo.map` the command is read from `build/CMakeFiles/demo.dir/link.txt`.
    const std::string name = std::filesystem::path(mapPath).stem().string();
    const std::string linkPath = mapFolder + "/CMakeFiles/" + name + ".dir/link.txt";
    std::string text;
    if (!readText(linkPath, text)) {
        error = "no link command: cannot read " + linkPath;
        return false;
    }
    const std::vector<std::string> words = splitCommand(text);
    if (words.empty()) {
        error = "no link command: " + linkPath + " is empty";
        return false;
    }
    // A program whose file name starts with "ld" takes linker options bare; anything else is
    // treated as a compiler driver, which needs them behind -Wl.
    const bool throughDriver = std::filesystem::path(words[0]).filename().string().rfind("ld", 0) != 0;
    // Drops the old operand of a two-word option after its replacement has been pushed. Without
    // new paths for both, the relink would overwrite the image and its map.
    bool skip = false;
    for (const std::string& word : words) {
        if (skip) {
            skip = false;
        } else if (word == "-o") {
            command.insert(command.end(), {"-o", elfPath});
            skip = true;
        } else if (word.rfind("-Wl,-Map,", 0) == 0 || word.rfind("-Wl,-Map=", 0) == 0) {
            command.push_back("-Wl,-Map," + elfPath + ".map");
        } else if (word == "-Map") {
            command.insert(command.end(), {"-Map", elfPath + ".map"});
            skip = true;
        } else if (word.rfind("-Map=", 0) == 0) {
            command.push_back("-Map=" + elfPath + ".map");
        } else {
            command.push_back(word);
        }
    }
    // On the command line --oformat overrides an OUTPUT_FORMAT in a linker script, and as the last
    // word it also beats an earlier --oformat.
    command.push_back(throughDriver ? "-Wl,--oformat=elf32-i386" : "--oformat=elf32-i386");
    return true;
}

// Every function of an ELF link of the same objects, or false with the
// reason when its code is not the image's.
bool readRelinkedSymbols(const std::string& mapPath, const std::vector<uint8_t>& image,
                         std::vector<FunctionSymbol>& found, std::string& reason)
{
    namespace fs = std::filesystem;
    // Made absolute because the commands run in other folders than the caller's.
    const std::string mapFolder = fs::absolute(mapPath).parent_path().string();
    // mkdtemp writes the folder's real name over the six X's, so the string must be writable.
    std::string pattern = (fs::temp_directory_path() / "dos-profile-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        reason = "no temporary folder";
        return false;
    }
    const std::string folder = pattern;
    // Removes the folder on every return below; the error_code overload keeps the destructor from
    // throwing.
    struct Cleanup {
        std::string folder;
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{folder};

    const std::string elf = folder + "/relinked.elf";
    const std::string output = folder + "/output.txt";
    const std::string errors = folder + "/errors.txt";
    std::vector<std::string> command;
    if (!makeRelinkCommand(mapFolder, mapPath, elf, command, reason)) {
        return false;
    }
    // Runs beside the map, where the relative object paths in link.txt resolve.
    if (runCommand(command, mapFolder, output, errors) != 0) {
        std::string text;
        readText(errors, text);
        reason = "the relink failed: " + trim(text);
        return false;
    }
    const std::string flat = folder + "/relinked.bin";
    std::string code;
    if (runCommand({"objcopy", "-O", "binary", elf, flat}, folder, output, errors) != 0 ||
        !readText(flat, code)) {
        reason = "objcopy could not flatten the relinked ELF file";
        return false;
    }
    // Equal length and bytes are what let the ELF file's addresses stand for the image's.
    if (code != std::string(image.begin(), image.end())) {
        reason = "the relinked code differs from the image (rebuilt since?)";
        return false;
    }
    std::string listing;
    // -S adds the sizes and --defined-only leaves out symbols without an address, so each symbol's
    // line starts with one.
    if (runCommand({"nm", "--defined-only", "-S", "-n", elf}, folder, output, errors) != 0 ||
        !readText(output, listing)) {
        reason = "nm could not list the relinked ELF file";
        return false;
    }
    for (const std::string& line : splitLines(listing)) {
        std::istringstream in(line);
        std::vector<std::string> fields;
        // The count is tested before the read, so a fourth word stays in the stream and becomes
        // part of `rest`, which keeps a name with spaces whole.
        for (std::string field; fields.size() < 3 && in >> field;) {
            fields.push_back(field);
        }
        std::string rest;
        std::getline(in >> std::ws, rest);
        if (!rest.empty()) {
            fields.push_back(rest);
        }
        // `00000100 00000040 T draw` has four fields; a symbol without a size has three and gets
        // size 0. The letter t marks a local code symbol, T a global one.
        if (fields.size() == 4 && (fields[2] == "t" || fields[2] == "T")) {
            found.push_back({parseHex(fields[0]), fields[3], parseHex(fields[1])});
        } else if (fields.size() == 3 && (fields[1] == "t" || fields[1] == "T")) {
            found.push_back({parseHex(fields[0]), fields[2], 0});
        }
    }
    return true;
}

} // namespace

// `names` is one longer than `starts` and `ends`: the function at starts[i] has the name names[i +
// 1].
FunctionTable makeFunctionTable(std::vector<FunctionSymbol> symbols, uint32_t textEnd)
{
    // One name an address, the first in order: a constructor's two names are
    // one function.
    std::stable_sort(symbols.begin(), symbols.end(), [](const FunctionSymbol& a, const FunctionSymbol& b) {
        if (a.address != b.address) {
            return a.address < b.address;
        }
        return a.name != b.name ? a.name < b.name : a.size < b.size;
    });
    symbols.erase(
        std::unique(symbols.begin(), symbols.end(),
                    [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.address == b.address; }),
        symbols.end());
    FunctionTable table;
    table.names.push_back(noSymbol);
    for (size_t i = 0; i < symbols.size(); ++i) {
        table.names.push_back(demangle(symbols[i].name));
        table.starts.push_back(symbols[i].address);
        // Symbols at 0x100 and 0x140 without sizes, with textEnd 0x200, give 0x100 to 0x140 and
        // 0x140 to 0x200. With a size of 0x30 the first ends at 0x130, and the gap up to 0x140
        // belongs to index 0.
        const uint32_t following = i + 1 < symbols.size() ? symbols[i + 1].address : textEnd;
        table.ends.push_back(symbols[i].size != 0 ? symbols[i].address + symbols[i].size : following);
    }
    return table;
}

// The signed 64-bit offset lets a negative value compare below every start instead of wrapping
// round.
uint16_t findFunctionAt(const FunctionTable& table, int64_t offset)
{
    // Finds the first start beyond the offset; the function before it is the only candidate. With
    // starts 0x100 and 0x140, offset 0x120 stops at the second, so n is 0 and the result 1, if the
    // first one's end lies beyond 0x120.
    const auto after = std::upper_bound(table.starts.begin(), table.starts.end(), offset,
                                        [](int64_t value, uint32_t start) { return value < start; });
    if (after == table.starts.begin()) {
        return 0;
    }
    const auto n = static_cast<size_t>(after - table.starts.begin()) - 1;
    return offset < table.ends[n] ? static_cast<uint16_t>(n + 1) : 0;
}

// Needs an exact match, so an offset inside a function gives 0 here although findFunctionAt finds
// it.
uint16_t findFunctionStartingAt(const FunctionTable& table, int64_t offset)
{
    const auto at = std::lower_bound(table.starts.begin(), table.starts.end(), offset,
                                     [](uint32_t start, int64_t value) { return start < value; });
    return at != table.starts.end() && *at == offset ? static_cast<uint16_t>(at - table.starts.begin() + 1)
                                                     : 0;
}

bool loadFunctions(const std::string& mapPath, const std::vector<uint8_t>& image, SymbolSource source,
                   FunctionTable& table, std::string& note, std::string& error)
{
    std::string mapText;
    uint32_t textStart = 0;
    uint32_t textEnd = 0;
    if (!readText(mapPath, mapText)) {
        error = "cannot read " + mapPath;
        return false;
    }
    if (!findTextSection(mapText, textStart, textEnd)) {
        error = mapPath + ": no .text section";
        return false;
    }
    const std::vector<FunctionSymbol> fromMap = readMapSymbols(mapText, textStart, textEnd);
    // A single symbol in the map counts as too few: automatic then tries the relink.
    if (source == SymbolSource::map || (source == SymbolSource::automatic && fromMap.size() > 1)) {
        table = makeFunctionTable(fromMap, textEnd);
        note = "symbols from " + mapPath;
        return true;
    }
    std::vector<FunctionSymbol> relinked;
    std::string reason;
    if (!readRelinkedSymbols(mapPath, image, relinked, reason)) {
        // Only an explicit relink fails here. Automatic falls back on the map's symbols, however
        // few, and puts the reason in the note.
        if (source == SymbolSource::relink) {
            error = reason;
            return false;
        }
        table = makeFunctionTable(fromMap, textEnd);
        note = "symbols from " + mapPath + " (" + reason + ")";
        return true;
    }
    // textEnd from the map still closes the last range when its symbol has no size, since the code
    // is the same.
    table = makeFunctionTable(relinked, textEnd);
    note = "symbols from an ELF relink of the same objects, its code equal to the image's";
    if (source == SymbolSource::automatic) {
        note = "the map names " + std::to_string(fromMap.size()) + " symbol(s) in .text, so " + note;
    }
    return true;
}
