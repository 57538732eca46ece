# Compile every source of the system as freestanding 16-bit code, the way the
# DOS program is built, with only the system's and the platform seam's
# headers in reach, and fail on the first one that does not compile.
string(REPLACE "," ";" sources "${SOURCES}")
foreach(source IN LISTS sources)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
            -nostdinc++ -fsyntax-only -Wall -Wextra -Werror
            -I${SYSTEM_DIR} -I${PLATFORM_DIR} ${source}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${source} does not compile as freestanding 16-bit code")
  endif()
endforeach()
