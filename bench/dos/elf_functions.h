#pragma once

// The functions of a DOS program from the ELF file that its .COM image is
// copied from (add_com_program in platform/dos/CMakeLists.txt): the
// symbols of type function in its code, each with its size. A label inside
// a function, such as the assembly's loop heads, is no function, and its
// instructions count to the function around it.

#include <cstdint>
#include <string>
#include <vector>

#include "function_table.h"

// The functions of the ELF file at `path`, once its loaded sections, laid
// out from offset 0x100 as objcopy -O binary lays them, are `image` byte for
// byte; false with `error` set otherwise, or when the file is no ELF file
// of i386 code with a symbol table.
bool loadElfFunctions(const std::string& path, const std::vector<uint8_t>& image, FunctionTable& table,
                      std::string& error);
