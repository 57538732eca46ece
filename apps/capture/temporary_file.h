#pragma once

#include <csignal>
#include <sys/types.h>

// The temporary files of a run, each a short name of its own
// (".dodeca-XXXXXX") in its target's folder, so that it fits wherever the
// target's name fits. Each has a slot, which a signal handler reads to
// remove the file: slots change only while every signal is held off, so the
// handler never sees half of one, nor a name that is not yet, or no longer,
// a file of the run.

// Create a temporary file in `directory` as a plain create there makes a
// file of `mode`, open for reading and writing. The result is its
// descriptor, and `slot` its slot; or -1, with errno set.
int createTemporaryFile(int directory, mode_t mode, int& slot);

// Give the temporary file of `slot` the name `name` in its folder, in place
// of what the name held; it is then no temporary file. The result is 0, or
// the errno.
int renameTemporaryFile(int& slot, const char* name);

// Remove the temporary file of `slot`, if there is one.
void removeTemporaryFile(int& slot);

// Hold off every signal until releaseSignals: one that comes meanwhile
// takes effect then.
sigset_t holdSignals();
void releaseSignals(const sigset_t& held);

// Remove every temporary file when the process is ended by any signal that
// it may catch, then end it by that signal. SIGXFSZ is ignored instead, so
// that a write past the file size limit fails and is reported with the
// file's name; a signal already ignored (SIGPIPE, which main ignores so
// that a closed pipe fails the write) stays so.
void removeTemporaryFilesOnSignal();
