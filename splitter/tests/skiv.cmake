# skiv's own tests: shell scripts that run the real binary and read its
# output back with ghostscript.
set(skiv_tests
  command_line
  render
  layout
  faults
  full_disk
)
foreach(test ${skiv_tests})
  add_test(NAME splitter.skiv.${test}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/skiv_${test}.sh $<TARGET_FILE:skiv>
      ${CMAKE_CURRENT_SOURCE_DIR}/../sample)
  set_tests_properties(splitter.skiv.${test} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
