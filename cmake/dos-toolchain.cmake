# This toolchain builds for real-mode DOS with the host's own g++: 16-bit
# code that uses the 386's 32-bit registers through operand-size prefixes,
# with no run time and no library. The linker script
# (platform/dos/dodeca.ld) lays a .COM image out in an ELF file, from which
# add_com_program (platform/dos/CMakeLists.txt) copies the flat image.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

# Nothing can be linked as a test program without a linker script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_CXX_FLAGS_INIT
  "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -nostdinc++")

set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")

# The compiler driver links, so that link-time optimisation can run, but
# with no start files and no library (-nostdlib), no interpreter and no
# position-independent image (-static, -no-pie) and ld's 32-bit emulation.
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_CXX_COMPILER> <FLAGS> -nostdlib -static -no-pie -Wl,-m,elf_i386 <LINK_FLAGS> <OBJECTS> -o <TARGET>")
set(CMAKE_EXECUTABLE_SUFFIX_CXX .elf)

# The top-level CMakeLists.txt builds only the DOS programs when this is set.
set(DODECA_DOS ON)
