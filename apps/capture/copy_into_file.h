#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// What copying a finished output into an existing file takes: room for its
// new length first, then the bytes; and, should the copy fail part way, the
// file's identity for the new file that takes its place.

// Make room on the file system for the file `fd` at `length` bytes before
// any of its `oldLength` bytes is written over, so that a full disk or a
// quota shows while the file still holds them all. The result is 0, or the
// errno; on failure the file is as it was.
int reserveRoom(int fd, off_t oldLength, off_t length);

// Copy the whole of `source` into `target`, both from their start. The
// result is 0, or the errno of the read or write that failed.
int copyWholeFile(int source, int target);

// Give `made` what the file `old` (`oldFd`, -1 when it is not at hand) has
// beyond its bytes, as far as the user may: its owner and group, its
// extended attributes (its ACL among them, in place of any that `made` took
// from its folder) and its mode.
void takeIdentity(int oldFd, const struct stat& old, int made);
