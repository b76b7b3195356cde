# Tests of the page index: crafted documents, inputs and memory.
add_executable(psfile_tests
  ${CMAKE_CURRENT_LIST_DIR}/psfile_index_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psfile_input_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psfile_test_util.cpp
)
target_link_libraries(psfile_tests PRIVATE psfile GTest::gtest_main)
gtest_discover_tests(psfile_tests TEST_PREFIX "splitter.psfile.")

# The indexing benchmark's driver (tools/bench-index), built so that it
# keeps compiling; it is no test.
add_executable(psfile_bench ${CMAKE_CURRENT_LIST_DIR}/psfile_bench.cpp)
target_link_libraries(psfile_bench PRIVATE psfile)
