# Tests of the installation run and of the RTP participant defaults: the
# real setup program in test kits with a private home directory, on a
# real X server with a window manager, driven by real clicks and key
# presses; and the procedures that read PATH and ~/.RTPdefaults and judge
# a deletion, loaded into a plain Tcl interpreter with the remover's
# command (the module deletetree).

find_program(RUN_TCLSH NAMES tclsh8.6 tclsh)
if(NOT RUN_TCLSH)
  message(FATAL_ERROR "installer run tests: tclsh8.6 was not found (Debian package tcl8.6)")
endif()

set(run_dir ${CMAKE_CURRENT_SOURCE_DIR}/run)
set(run_xvfb ${PROJECT_SOURCE_DIR}/tools/with-xvfb)

# name | test file | runs setup on an X server (1) or loads the script (0)
set(run_cases
  "installer.run.install|install.test|1"
  "installer.run.overwrite|overwrite.test|1"
  "installer.run.exit|exit.test|1"
  "installer.run.procedures|procedures.test|0"
  "installer.rtp.dialog|rtp.test|1"
  "installer.run.locale|locale.test|1")
foreach(case ${run_cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 on_x)
  # tcltest looks for files left behind in its working directory: give
  # each test one of its own.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(MAKE_DIRECTORY ${work})
  if(on_x)
    add_test(NAME ${name}
      COMMAND ${run_xvfb} --wm ${RUN_TCLSH} ${run_dir}/${file} $<TARGET_FILE:setup>
      WORKING_DIRECTORY ${work})
  else()
    add_test(NAME ${name}
      COMMAND ${RUN_TCLSH} ${run_dir}/${file} ${PROJECT_SOURCE_DIR}/installer/setupproc.tcl
        $<TARGET_FILE:deletetree>
      WORKING_DIRECTORY ${work})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
endforeach()
