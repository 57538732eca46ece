// Runs every benchmark once, as Google Benchmark does, then sums up: the
// time of each per frame, triangle or pixel, and how the demo's frame
// compares with the memset limit and with its peers, all from this one run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cycle.h"
#include "measured.h"

namespace {

// Keeps the real time of an iteration of every benchmark it reports: the
// median of the repetitions when there are several, so that one slow
// moment of a shared machine does not decide a ratio.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) {
                continue;
            }
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                secondsPerIteration[run.run_name.function_name] = seconds;
                medians.insert(run.run_name.function_name);
            } else if (run.run_type == Run::RT_Iteration && medians.count(run.run_name.function_name) == 0) {
                secondsPerIteration[run.run_name.function_name] = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> secondsPerIteration;
    std::set<std::string> medians;
};

double nanosecondsPerUnit(const RecordingReporter& reporter, const std::string& name)
{
    const auto found = reporter.secondsPerIteration.find(name);
    const MeasuredUnit* unit = findUnit(name);
    if (found == reporter.secondsPerIteration.end() || unit == nullptr) {
        return 0;
    }
    return found->second * 1e9 / unit->perIteration;
}

void printSummary(const RecordingReporter& reporter)
{
    std::printf("\n%-16s %14s  %s\n", "benchmark", "time", "per");
    const char* order[] = {"frame",           "background", "renderFrame",    "fillTriangle", "fillSpan",
                           "fillSpan, plain", "normalise",  "limit (memset)", "pixman",       "cairo"};
    for (const char* name : order) {
        const MeasuredUnit* unit = findUnit(name);
        if (unit != nullptr) {
            std::printf("%-16s %12.2f ns  %s\n", name, nanosecondsPerUnit(reporter, name), unit->unit);
        }
    }
    const double frame = nanosecondsPerUnit(reporter, "frame");
    const double limit = nanosecondsPerUnit(reporter, "limit (memset)");
    const double pixman = nanosecondsPerUnit(reporter, "pixman");
    const double cairo = nanosecondsPerUnit(reporter, "cairo");
    if (frame > 0 && limit > 0 && pixman > 0 && cairo > 0) {
        std::printf("\nframe / limit  = %.2f\nframe / pixman = %.3f\nframe / cairo  = %.3f\n", frame / limit,
                    frame / pixman, frame / cairo);
    }
    // The spans of an average frame, through the adapter and with the same
    // rule on plain memory: how much of the frame the rule alone takes.
    const Cycle& cycle = demoCycle();
    const double spanPixels = static_cast<double>(cycle.spanPixels) / cycleFrames;
    const double spans = nanosecondsPerUnit(reporter, "fillSpan") * spanPixels;
    const double plainSpans = nanosecondsPerUnit(reporter, "fillSpan, plain") * spanPixels;
    if (spans > 0 && plainSpans > 0 && limit > 0) {
        std::printf(
            "\na frame's spans: %.0f ns through the adapter, %.0f ns on plain memory (%.2f x the limit)\n",
            spans, plainSpans, plainSpans / limit);
    }
    uint64_t solid = 0;
    uint64_t triangles = 0;
    for (const CycleFrame& f : cycle.frames) {
        solid += f.solidPixels;
        triangles += f.triangles.size();
    }
    std::printf("\nper frame on average: %.1f triangles, %.0f solid pixel writes, %.1f spans\n",
                static_cast<double>(triangles) / cycleFrames, static_cast<double>(solid) / cycleFrames,
                static_cast<double>(cycle.spans.size()) / cycleFrames);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    demoCycle(); // worked out before anything is timed
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
