# Copies of the system and the emulated adapter built with link-time
# optimisation, so that the system's calls into the adapter (a call for every
# byte stored) inline across files. The demo and the benchmark link them; the
# tests and the capture tool keep the plain libraries. Without the compiler's
# support, or in the sanitizer build, the plain libraries stand in.
#
# dodeca_link_inlined(target) links `target` with whichever it gets.
include(CheckIPOSupported)
check_ipo_supported(RESULT dodeca_ipo OUTPUT dodeca_ipo_output LANGUAGES CXX)
set(DODECA_INLINED_LIBRARIES dodeca_system dodeca_host)
if(dodeca_ipo AND NOT DODECA_SANITIZE)
  foreach(library dodeca_system dodeca_host)
    get_target_property(sources ${library} SOURCES)
    list(TRANSFORM sources PREPEND "${PROJECT_SOURCE_DIR}/")
    get_target_property(options ${library} COMPILE_OPTIONS)
    add_library(${library}_inlined STATIC ${sources})
    target_include_directories(${library}_inlined PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${library}_inlined PRIVATE ${options} -O3)
    set_target_properties(${library}_inlined PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
  endforeach()
  set(DODECA_INLINED_LIBRARIES dodeca_system_inlined dodeca_host_inlined)
else()
  message(STATUS "dodeca and dodeca-bench without link-time optimisation ${dodeca_ipo_output}")
endif()

function(dodeca_link_inlined target)
  target_link_libraries(${target} PRIVATE ${DODECA_INLINED_LIBRARIES})
  if(dodeca_ipo AND NOT DODECA_SANITIZE)
    set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
endfunction()
