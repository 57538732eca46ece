#pragma once

// Which function of a DOS image holds an address: the functions' symbols as
// address ranges.

#include <cstdint>
#include <string>
#include <vector>

struct FunctionSymbol {
    uint32_t address;
    // As the symbol table has it: mangled.
    std::string name;
    // 0 where the symbol gives none.
    uint32_t size;
};

// Index 0 is the code that no symbol covers; the functions follow by
// address, each for its size, or to the next one where it has none.
struct FunctionTable {
    std::vector<std::string> names;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> ends;
};

FunctionTable makeFunctionTable(std::vector<FunctionSymbol> symbols, uint32_t codeEnd);
// The function that holds `offset` (1 up), or 0.
uint16_t findFunctionAt(const FunctionTable& table, int64_t offset);
// The function that starts at `offset`, or 0.
uint16_t findFunctionStartingAt(const FunctionTable& table, int64_t offset);
