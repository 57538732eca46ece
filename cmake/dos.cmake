# The DOS programs (DODECA.COM and its test and benchmark builds) come from
# a build of their own in build/dos, with the DOS toolchain: the host's
# compile options (sanitizers among them) never reach them.
include(ExternalProject)

set(DODECA_DOS_DIR ${PROJECT_BINARY_DIR}/dos)
set(dos_programs DODECA DODSNAP DODBENCH DODPACED PUTKEY HASKEY DRAWN NOOUTPUT)
list(TRANSFORM dos_programs PREPEND ${DODECA_DOS_DIR}/ OUTPUT_VARIABLE dos_byproducts)
list(TRANSFORM dos_byproducts APPEND .COM)
string(REPLACE ";" "|" dos_system_sources "${DODECA_SYSTEM_SOURCES}")

ExternalProject_Add(dodeca_dos
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/src/platform/dos
  BINARY_DIR ${DODECA_DOS_DIR}
  LIST_SEPARATOR |
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/dos-toolchain.cmake
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DDODECA_ROOT=${PROJECT_SOURCE_DIR}
    -DDODECA_SYSTEM_SOURCES=${dos_system_sources}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${dos_byproducts}
)

# The tests in DOSBox. They run the same DOS images in the normal and the
# sanitizer build; there the host side (the capture tool and the
# comparison) runs under the sanitizers too.
if(DODECA_TESTS)
  enable_testing()
  find_program(DOSBOX_EXECUTABLE dosbox)
  if(NOT DOSBOX_EXECUTABLE)
    message(WARNING "dosbox not found: the DOS tests will fail (scripts/install-deps.sh installs it)")
    set(DOSBOX_EXECUTABLE dosbox)
  endif()

  add_executable(dos_snapshot_compare tests/dos/compare_snapshot.cpp)
  target_compile_options(dos_snapshot_compare PRIVATE ${DODECA_WARNINGS})

  add_test(NAME dos_key_waiting_at_start COMMAND ${PROJECT_SOURCE_DIR}/tests/dos/key_test.sh ${DODECA_DOS_DIR})
  set_tests_properties(dos_key_waiting_at_start PROPERTIES ENVIRONMENT DOSBOX=${DOSBOX_EXECUTABLE})

  # The first passes (the first shows a black page, the second the first
  # drawn one), one well into the cycle, and one pass past the whole cycle
  # of 360, after every angle has wrapped.
  foreach(passes 1 2 3 90 361)
    add_test(NAME dos_matches_capture_after_${passes}_passes
      COMMAND ${PROJECT_SOURCE_DIR}/tests/dos/snapshot_test.sh ${DODECA_DOS_DIR}
              $<TARGET_FILE:dodeca-capture> $<TARGET_FILE:dos_snapshot_compare> ${passes})
    set_tests_properties(dos_matches_capture_after_${passes}_passes PROPERTIES ENVIRONMENT DOSBOX=${DOSBOX_EXECUTABLE})
  endforeach()
endif()

# The benchmark in DOSBox, run on demand only.
add_custom_target(dos-bench
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/dos-bench.sh ${DODECA_DOS_DIR}
  USES_TERMINAL
  COMMENT "DOS frame rates in DOSBox at fixed cycles")
add_dependencies(dos-bench dodeca_dos)
