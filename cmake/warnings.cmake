# The warnings that every target of the project is built with, the DOS
# programs too: link dodeca_warnings privately. C++ only; the DOS build's
# assembly has no use for them.
add_library(dodeca_warnings INTERFACE)
target_compile_options(dodeca_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion>)
