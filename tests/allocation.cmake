# A program of its own: it replaces the global operator new and delete and
# wraps malloc for the whole process.
add_executable(allocation_test allocation_test.cpp)
target_link_libraries(allocation_test PRIVATE dodeca_system dodeca_host GTest::gtest_main)
gtest_discover_tests(allocation_test DISCOVERY_TIMEOUT 60)
