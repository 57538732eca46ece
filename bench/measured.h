#pragma once

// What each benchmark counts in one iteration (always the whole cycle), so
// that the summary can give a time per frame, per triangle or per pixel.

#include <string>

struct MeasuredUnit {
    const char* unit; // "frame", "triangle", "pixel", ...
    double perIteration;
};

void noteUnit(const std::string& benchmark, MeasuredUnit unit);
const MeasuredUnit* findUnit(const std::string& benchmark);
