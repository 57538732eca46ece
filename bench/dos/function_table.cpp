/*
 * Turns function symbols into sorted address ranges and finds the range for an offset by binary
 * search. Names has one entry more than starts and ends, so range n belongs to name n + 1, and 0
 * means no function.
 */
#include "function_table.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

const char* const noSymbol = "(no symbol)";

std::string demangle(const std::string& name)
{
    // Without this test __cxa_demangle would also read a plain C name as a type: "i" would become
    // "int".
    if (name.rfind("_Z", 0) != 0) {
        return name;
    }
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : name;
}

} // namespace

FunctionTable makeFunctionTable(std::vector<FunctionSymbol> symbols, uint32_t codeEnd)
{
    // One name an address, the first in order: a constructor's two names are
    // one function.
    std::stable_sort(symbols.begin(), symbols.end(), [](const FunctionSymbol& a, const FunctionSymbol& b) {
        // The order by name, then size, makes the survivor of the erase below independent of the
        // input's order.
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
        // With starts 0x100 and 0x140, an unsized first function ends at 0x140.
        const uint32_t following = i + 1 < symbols.size() ? symbols[i + 1].address : codeEnd;
        table.ends.push_back(symbols[i].size != 0 ? symbols[i].address + symbols[i].size : following);
    }
    return table;
}

uint16_t findFunctionAt(const FunctionTable& table, int64_t offset)
{
    // Finds the first start beyond the offset; the range before it is the only candidate. With
    // ranges 0x100 to 0x130 and 0x140 to 0x180, 0x120 gives 1 and 0x135, in the gap, gives 0.
    const auto after = std::upper_bound(table.starts.begin(), table.starts.end(), offset,
                                        [](int64_t value, uint32_t start) { return value < start; });
    if (after == table.starts.begin()) {
        return 0;
    }
    const auto n = static_cast<size_t>(after - table.starts.begin()) - 1;
    return offset < table.ends[n] ? static_cast<uint16_t>(n + 1) : 0;
}

uint16_t findFunctionStartingAt(const FunctionTable& table, int64_t offset)
{
    // Starts are unique after makeFunctionTable, so an exact match names one function.
    const auto at = std::lower_bound(table.starts.begin(), table.starts.end(), offset,
                                     [](uint32_t start, int64_t value) { return start < value; });
    return at != table.starts.end() && *at == offset ? static_cast<uint16_t>(at - table.starts.begin() + 1)
                                                     : 0;
}
