#pragma once

// Which function of a DOS image holds an address: the symbols of the link
// map (ld's -Map output beside the image), or of an ELF relink of the same
// objects, as address ranges.

#include <cstdint>
#include <string>
#include <vector>

struct FunctionSymbol {
    uint32_t address;
    std::string name;
    // From an ELF symbol table; 0 where unknown (the map gives no sizes).
    uint32_t size;
};

// Index 0 is the code that no symbol covers; the functions follow by
// address, each from its symbol to the next one, or for its ELF size.
struct FunctionTable {
    std::vector<std::string> names;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> ends;
};

FunctionTable makeFunctionTable(std::vector<FunctionSymbol> symbols, uint32_t textEnd);
// The function that holds `offset` (1 up), or 0.
uint16_t findFunctionAt(const FunctionTable& table, int64_t offset);
// The function that starts at `offset`, or 0.
uint16_t findFunctionStartingAt(const FunctionTable& table, int64_t offset);

// Where the function names come from: the map unless it names none (auto),
// the map, or a relink.
enum class SymbolSource : uint8_t { automatic, map, relink };

// The functions of `image` and a note of where their names came from; false
// with `error` set when there are none to be had.
bool loadFunctions(const std::string& mapPath, const std::vector<uint8_t>& image, SymbolSource source,
                   FunctionTable& table, std::string& note, std::string& error);
