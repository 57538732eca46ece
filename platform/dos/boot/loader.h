/* What the loader's pieces share. endRun (loader_end.S) takes the way the
   run ended in AH and, for END_EXIT, the errorlevel in AL, or for
   END_MISSING the DOS function that the program asked for. */
#pragma once

#define END_EXIT 0
#define END_BREAK 1
#define END_MISSING 2
#define END_NO_386 3
