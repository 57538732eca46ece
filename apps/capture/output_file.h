#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct stat;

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
// The temporary file is a short name of its own (".dodeca-XXXXXX") in the
// target's directory, so that it fits wherever the target's name fits.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Open the target, or check that it can be replaced and create the
    // temporary file; the result is false, with `error` set, when it cannot
    // be.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    // True when the output is written as the run goes rather than put in
    // place at the end.
    bool writesDirectly() const { return method_ == Method::direct; }
    // True when what the output writes is the file that standard output
    // writes, by the name "-" or as another name of that file.
    bool isStandardOutput() const;
    // Write; the result is false once any write has failed, and the error
    // shows at finish().
    bool write(const void* data, size_t size);
    // Return true, with `error` saying so, once a write has failed.
    bool describeWriteError(std::string& error) const;
    // Record a failure of what encodes the contents (`reason`), shown at
    // finish() unless a write failed first.
    void recordFailure(const std::string& reason);
    // Flush and close; the result is false, with `error` set, when anything
    // failed.
    bool finish(std::string& error);
    // Put a finished file in place: rename it, or copy it into the target.
    bool publish(std::string& error);
    // True when publish() failed to copy the output into an existing file
    // part way and put the whole output in its place as a new file instead.
    bool replacedByNewFile() const { return replacedByNewFile_; }
    // Close, and remove the temporary file.
    void discard();

private:
    enum class Method { create, rewrite, direct };

    bool adoptDescriptor(int fd, std::string& error);
    bool fail(std::string& error, int code, const char* why = nullptr);
    bool openDirectly(const struct stat& status, bool descriptorName, std::string& error);
    bool adoptWritable(int fd, std::string& error);
    bool createTemporary(std::string& error);
    bool copyIntoTarget(std::string& error);
    bool replaceAfterFailedCopy(std::string& error, int code, const struct stat& old);
    void closeDescriptors();

    std::string path_;
    Method method_ = Method::create;
    int directory_ = -1; // the directory of the target, for the temporary file
    std::string name_;   // the target's name in it
    std::string temporaryName_;
    int target_ = -1; // the target itself, for Method::rewrite
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
    bool replacedByNewFile_ = false;
    std::string failure_;
    int signalSlot_ = -1;
};

// Remove the temporary files of every open OutputFile when the process is
// ended by any signal that it may catch, then end it by that signal. SIGXFSZ
// is ignored instead, so that a write past the file size limit fails and is
// reported with the file's name.
void removeTemporaryFilesOnSignal();

// Finish the outputs and put them in place one after the other, in their
// order. At the first that fails the rest are not put in place (but those
// written directly, whose bytes went out as the run went, are finished all
// the same), and those already in place stay: each is complete. The result
// is false, with `error` naming the failure and, when there are several
// outputs, which of them were written and which not.
bool publishOutputs(OutputFile* const* outputs, size_t count, std::string& error);
