# Every target of the project, the DOS programs too, is built with these
# warnings: link dodeca_warnings privately. They apply to C++ only; the DOS
# build's assembly has no use for them.
add_library(dodeca_warnings INTERFACE)
target_compile_options(dodeca_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion>)
