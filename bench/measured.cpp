/*
 * Keeps one table from benchmark name to unit for noteUnit and findUnit; noting a name again
 * replaces its unit.
 */
#include "measured.h"

#include <map>

namespace {

std::map<std::string, MeasuredUnit>& units()
{
    static std::map<std::string, MeasuredUnit> table;
    return table;
}

} // namespace

void noteUnit(const std::string& benchmark, MeasuredUnit unit)
{
    units()[benchmark] = unit;
}

const MeasuredUnit* findUnit(const std::string& benchmark)
{
    const auto found = units().find(benchmark);
    // The pointer outlasts later insertions, as std::map never moves its elements.
    return found == units().end() ? nullptr : &found->second;
}
