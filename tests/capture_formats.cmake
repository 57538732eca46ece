# The capture tool's PNG and GIF outputs, read back with the same libraries.
find_package(PNG REQUIRED)
find_package(GIF 5 REQUIRED)
add_executable(capture_formats_test capture_formats_test.cpp)
target_link_libraries(capture_formats_test PRIVATE GTest::gtest_main PNG::PNG GIF::GIF)
target_compile_definitions(capture_formats_test PRIVATE DODECA_CAPTURE="$<TARGET_FILE:dodeca-capture>")
add_dependencies(capture_formats_test dodeca-capture)
gtest_discover_tests(capture_formats_test DISCOVERY_TIMEOUT 60)
