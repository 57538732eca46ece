#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// An OutputFile is one output of a run, opened before the run so that a
// name that cannot be written fails at once. What the name leads to decides
// how it is written (a symbolic link is followed first, and the file it
// names is the target; "-" is standard output):
//
// - no file: written to a temporary file beside it, created as a plain
//   create would create the target, and renamed into place once complete,
//   so that the name shows nothing or the whole file, never a part;
// - a regular file: written to a temporary file beside it, then copied into
//   the file at the end, so that the file keeps its identity (inode, owner,
//   group, mode, ACLs, extended attributes, hard links, a mount over it).
//   Room for its new length is reserved first: where there is none, the file
//   keeps its old bytes. Should the copy still fail part way, the temporary
//   file takes its place, so that the name holds the old bytes or the whole
//   output, never a mix;
// - anything else (a device, a FIFO, a socket, a terminal, the name of a
//   descriptor such as /dev/stdout): opened and written as the run goes, as
//   any tool writes to /dev/null or a pipe.
enum class OutputMethod : uint8_t { create, rewrite, direct };

struct OutputFile {
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    std::string path; // as given
    OutputMethod method = OutputMethod::create;
    int directory = -1;          // the target's folder, where the temporary file is
    std::string name;            // the target's name in it
    int target = -1;             // the existing file of a rewrite
    int temporary = -1;          // the temporary file's slot (capture/temporary_file.h)
    std::FILE* stream = nullptr; // what the run writes: the temporary file, or the target
    int writeError = 0;
    std::string failure; // of what encodes the contents
    bool replacedByNewFile = false;
};

// Open the target, or check that it can be replaced and create the
// temporary file; the result is false, with `error` set, when it cannot be.
bool openOutput(OutputFile& output, const std::string& path, std::string& error);

inline bool isOutputOpen(const OutputFile& output)
{
    return output.stream != nullptr;
}

// True when what the output writes is the file that standard output writes,
// by the name "-" or as another name of that file.
bool isStandardOutput(const OutputFile& output);

// Write (nothing, to an output that is not open); the result is false once
// any write has failed, and the error shows when the output is put in place.
bool writeOutput(OutputFile& output, const void* data, size_t size);

// Return true, with `error` saying so, once a write has failed.
bool describeWriteError(const OutputFile& output, std::string& error);

// Record a failure of what encodes the contents (`reason`), shown when the
// output is put in place unless a write failed first.
void recordOutputFailure(OutputFile& output, const std::string& reason);

// Close, and remove the temporary file.
void discardOutput(OutputFile& output);

// Finish the open outputs and put them in place one after the other, in
// their order. At the first that fails the rest are not put in place (but
// those written directly, whose bytes went out as the run went, are finished
// all the same), and those already in place stay: each is complete. The
// result is false, with `error` naming the failure and, when there are
// several outputs, which of them were written and which not.
bool publishOutputs(OutputFile* const* outputs, size_t count, std::string& error);
