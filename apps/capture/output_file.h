#pragma once

#include <cstdio>
#include <string>

// A file that appears under its name only once it is complete: it is written
// to a temporary file beside it, finished (flushed and closed), then
// published by a rename. Until then, or if anything fails before the rename,
// the name is left as it was and the temporary file is removed. A published
// file replaces what stood under its name; withdrawing it leaves nothing.
// Remove the temporary files of every open OutputFile when the process is
// ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT, then end it by that signal.
void removeTemporaryFilesOnSignal();

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Create the temporary file; false with `error` set when it cannot be.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    // False once any write has failed; the error shows at finish().
    bool write(const void* data, size_t size);
    // Flush and close; false with `error` set when any write failed.
    bool finish(std::string& error);
    // Rename a finished file into place.
    bool publish(std::string& error);
    // Remove a published file again, when an output published with it
    // failed: the outputs of a run appear together or not at all.
    void withdraw();
    void discard();

private:
    bool fail(std::string& error, int code);

    std::string path_;
    std::string temporaryPath_;
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
    bool published_ = false;
    int signalSlot_ = -1;
};
