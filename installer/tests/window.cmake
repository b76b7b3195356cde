# Window tests of the installer script: its dialog kit in a Tk interpreter,
# and the installer window of the real setup binary, each on a real X
# server, driven by real clicks and key presses.

find_program(WINDOW_TCLSH NAMES tclsh8.6 tclsh)
if(NOT WINDOW_TCLSH)
  message(FATAL_ERROR "installer window tests: tclsh8.6 was not found (Debian package tcl8.6)")
endif()

set(window_dir ${CMAKE_CURRENT_SOURCE_DIR}/window)
set(window_script ${PROJECT_SOURCE_DIR}/installer/setupproc.tcl)
set(window_xvfb ${PROJECT_SOURCE_DIR}/tools/with-xvfb)

# tcltest looks for files left behind in its working directory: give each
# test one of its own.
foreach(name kit center setup setup_wm)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/window-${name})
endforeach()

add_test(NAME installer.window.kit
  COMMAND ${window_xvfb} --wm ${WINDOW_TCLSH} ${window_dir}/kit.test ${window_script}
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/window-kit)
add_test(NAME installer.window.center
  COMMAND ${WINDOW_TCLSH} ${window_dir}/center.test ${window_script}
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/window-center)
add_test(NAME installer.window.setup
  COMMAND ${window_xvfb} ${WINDOW_TCLSH} ${window_dir}/setup.test $<TARGET_FILE:setup>
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/window-setup)
add_test(NAME installer.window.setup_wm
  COMMAND ${window_xvfb} --wm ${WINDOW_TCLSH} ${window_dir}/setup.test $<TARGET_FILE:setup>
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/window-setup_wm)

set_tests_properties(installer.window.kit installer.window.center
  installer.window.setup installer.window.setup_wm
  PROPERTIES TIMEOUT 60)
