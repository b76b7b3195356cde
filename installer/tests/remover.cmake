# The remover's tests: real trees in a temporary directory, some in a
# private mount namespace and some as the user nobody (skipped where that
# is not possible), and the command DeleteTree in a plain Tcl interpreter.
add_executable(remover_test
  ${CMAKE_CURRENT_SOURCE_DIR}/remover_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/deletetree_test.cpp)
target_link_libraries(remover_test PRIVATE remover GTest::gtest_main)
gtest_discover_tests(remover_test TEST_PREFIX "installer.remover."
  PROPERTIES TIMEOUT 120)

# The cost of judging and deleting a large tree beside rm -rf, for
# tools/bench-remove.
add_executable(remover_bench ${CMAKE_CURRENT_SOURCE_DIR}/remover_bench.cpp)
target_link_libraries(remover_bench PRIVATE remover)

# The module as the plain-tclsh procedure tests load it.
find_program(REMOVER_TCLSH NAMES tclsh8.6 tclsh)
if(NOT REMOVER_TCLSH)
  message(FATAL_ERROR "remover tests: tclsh8.6 was not found (Debian package tcl8.6)")
endif()
set(module_work ${CMAKE_CURRENT_BINARY_DIR}/installer.remover.module)
file(MAKE_DIRECTORY ${module_work})
add_test(NAME installer.remover.module
  COMMAND ${REMOVER_TCLSH} ${CMAKE_CURRENT_SOURCE_DIR}/deletetree_module.tcl
    $<TARGET_FILE:deletetree>
  WORKING_DIRECTORY ${module_work})
