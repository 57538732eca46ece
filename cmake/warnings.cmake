# The warnings that every target of the project is built with, the DOS
# programs too: link dodeca_warnings privately.
add_library(dodeca_warnings INTERFACE)
target_compile_options(dodeca_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
