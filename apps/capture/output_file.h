#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct stat;

// An OutputFile is one output of a run, opened before the run so that a
// name that cannot be written fails at once. What the name leads to decides
// how it is written (a symbolic link is followed first, and the file it
// names is the target):
//
// - no file, or a regular file: written to a temporary file beside it and
//   renamed over the name once complete, so that the name shows the old file
//   or the whole new one, never a part; the new file keeps the old one's
//   permission bits (and owner, where the user may give it);
// - a regular file that a rename would take the place of wrongly, because
//   it has other names (hard links) or is mounted over its name: written to
//   a temporary file likewise, then copied into the file at the end, so that
//   every name of it shows the new contents;
// - anything else (a device, a FIFO, a socket, the name of a descriptor such
//   as /dev/stdout): opened and written as the run goes, as any tool writes
//   to /dev/null or a pipe.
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
    // Close, and remove the temporary file.
    void discard();

private:
    enum class Method { replace, copyInto, direct };

    bool adoptDescriptor(int fd, std::string& error);
    bool fail(std::string& error, int code, const char* why = nullptr);
    bool openDirectly(const struct stat& status, bool descriptorName, std::string& error);
    bool createTemporary(const struct stat* existing, std::string& error);
    bool copyIntoTarget(std::string& error);
    void closeDescriptors();

    std::string path_;
    Method method_ = Method::replace;
    int directory_ = -1; // the directory of the target, for the temporary file
    std::string name_;   // the target's name in it
    std::string temporaryName_;
    int target_ = -1; // the target itself, for Method::copyInto
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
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
