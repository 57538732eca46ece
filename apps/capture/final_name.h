#pragma once

#include <string>
#include <sys/stat.h>

// A FinalName is where a name leads when it is followed as open() follows
// it, link after link (relative or absolute): the folder that holds the
// file the last link names, and that file's name there. The file need not
// exist: a link to a name not made yet leads to that name, where a new file
// is to go. A link in /proc (/dev/stdout, /dev/fd/N) is a descriptor's name,
// whose text ("pipe:[1234]") names no file: it is the last step, and what
// it stands for is what open() reaches through it.
struct FinalName {
    int directory = -1; // the folder, opened O_PATH; the caller closes it
    std::string name;   // the file's name in it
    bool exists = false;
    bool descriptorName = false;
    struct stat status {}; // what the name leads to, when it exists
};

// Follow `path`. The result is 0, or the errno that says why it leads
// nowhere; then nothing is left open.
int findFinalName(const std::string& path, FinalName& found);

// True when two final names are one file: one file that exists (two hard
// links are two names of it), or one name in one folder.
bool nameOneFile(const FinalName& a, const FinalName& b);
