# The LZW encoder's tests: its output to the byte, and its streams read
# back by ghostscript's LZWDecode filter.
add_executable(lzw_test
  lzw_encoder_test.cpp
  lzw_gs_test.cpp
  lzw_support.cpp)
target_link_libraries(lzw_test PRIVATE lzw GTest::gtest_main)
gtest_discover_tests(lzw_test TEST_PREFIX "splitter.lzw."
  PROPERTIES TIMEOUT 120)

# The encoder's throughput on a file, for tools/bench-lzw.
add_executable(lzw_bench lzw_bench.cpp)
target_link_libraries(lzw_bench PRIVATE lzw)
