# dodeca_optimise(TARGET...): the system and the emulated adapter are built
# with -O3 and link-time optimisation outside Debug builds, so that the
# system's call for every byte it stores, into the adapter, inlines across
# files as it is a single instruction on DOS. Every program and test that
# links them is then link-time optimised too. The sanitizer build keeps the
# plain code, whose reports name the lines as written.
include(CheckIPOSupported)
check_ipo_supported(RESULT DODECA_IPO OUTPUT ipo_output LANGUAGES CXX)
if(NOT DODECA_IPO)
  message(STATUS "no link-time optimisation: ${ipo_output}")
endif()

function(dodeca_optimise)
  if(NOT DODECA_IPO OR DODECA_SANITIZE)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
  endforeach()
endfunction()
