# Start-up tests of setup: the real binary, on a real X server (Xvfb, with
# openbox where a window manager is needed), driven by real key presses.

set(startup_dir ${CMAKE_CURRENT_SOURCE_DIR}/startup)
set(startup_kits ${startup_dir}/kits)
set(with_xvfb ${PROJECT_SOURCE_DIR}/tools/with-xvfb)
set(hide_libraries ${startup_dir}/hide-libraries.sh ${TCL_SCRIPT_DIR} ${TK_SCRIPT_DIR} --)
set(setup_binary $<TARGET_FILE:setup>)

add_test(NAME installer.startup.no_display
  COMMAND sh ${startup_dir}/no-display.sh ${setup_binary} ${startup_kits})

add_test(NAME installer.startup.window_until_closed
  COMMAND ${with_xvfb} --wm sh ${startup_dir}/window-closed.sh
    ${setup_binary} ${startup_kits} plain)
# Without setup.ini the installer script stops before it shows the window.
add_test(NAME installer.startup.window_until_closed.no_ini
  COMMAND ${with_xvfb} --wm sh ${startup_dir}/window-closed.sh
    ${setup_binary} ${startup_kits} no-ini)

# The facts that setup.ini finds after start-up, in each situation:
# name | environment, separated by commas | expected tk_library |
# Tcl, Tk library on disk | Tcl's system encoding | arguments, separated
# by commas.  Tcl takes its encoding from the locale, as tclsh does.
set(fact_cases
  "plain|LC_ALL=C.UTF-8|${TK_SCRIPT_DIR}|1 1|utf-8|"
  "c_locale|LC_ALL=C|${TK_SCRIPT_DIR}|1 1|iso8859-1|"
  "tk_library_missing|LC_ALL=C.UTF-8,TK_LIBRARY=/nonexistent/tk-library|/nonexistent/tk-library|1 0|utf-8|"
  "arguments|LC_ALL=C.UTF-8|${TK_SCRIPT_DIR}|1 1|utf-8|-display,:9999,-geometry,10x10+0+0,-name,other,-class,Other,-sync,--,extra")
foreach(case ${fact_cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 environment)
  list(GET fields 2 tk_library)
  list(GET fields 3 on_disk)
  list(GET fields 4 encoding)
  list(GET fields 5 arguments)
  string(REPLACE "," ";" environment "${environment}")
  string(REPLACE "," ";" arguments "${arguments}")
  add_test(NAME installer.startup.facts.${name}
    COMMAND ${with_xvfb} --wm sh ${startup_dir}/facts.sh
      ${setup_binary} ${startup_kits} ${tk_library} ${on_disk} ${encoding} ${arguments})
  set_tests_properties(installer.startup.facts.${name} PROPERTIES ENVIRONMENT "${environment}")
endforeach()

add_test(NAME installer.startup.logo
  COMMAND ${with_xvfb} sh ${startup_dir}/logo.sh
    ${setup_binary} ${startup_kits} ${PROJECT_SOURCE_DIR}/installer/logo.xbm)

add_test(NAME installer.startup.message_box
  COMMAND ${with_xvfb} --wm sh ${startup_dir}/message-box.sh
    ${setup_binary} ${startup_kits})

add_test(NAME installer.startup.file_dialog_icons
  COMMAND ${with_xvfb} --wm sh ${startup_dir}/file-dialog.sh
    ${setup_binary} ${startup_kits})

# With the Tcl and Tk library directories hidden, start-up still completes,
# and the window, the background-error dialog, message boxes and the file
# dialog work.
add_test(NAME installer.startup.no_libraries.window
  COMMAND ${hide_libraries} ${with_xvfb} --wm sh ${startup_dir}/window-closed.sh
    ${setup_binary} ${startup_kits} plain)
add_test(NAME installer.startup.no_libraries.facts
  COMMAND ${hide_libraries} ${with_xvfb} --wm sh ${startup_dir}/facts.sh
    ${setup_binary} ${startup_kits} ${TK_SCRIPT_DIR} "0 0" utf-8)
# UTF-8 is one of Tcl's built-in encodings: no encoding file is needed.
set_tests_properties(installer.startup.no_libraries.facts PROPERTIES ENVIRONMENT LC_ALL=C.UTF-8)
add_test(NAME installer.startup.no_libraries.message_box
  COMMAND ${hide_libraries} ${with_xvfb} --wm sh ${startup_dir}/message-box.sh
    ${setup_binary} ${startup_kits})
add_test(NAME installer.startup.no_libraries.file_dialog_icons
  COMMAND ${hide_libraries} ${with_xvfb} --wm sh ${startup_dir}/file-dialog.sh
    ${setup_binary} ${startup_kits})

set_tests_properties(
  installer.startup.no_display
  installer.startup.window_until_closed
  installer.startup.window_until_closed.no_ini
  installer.startup.facts.plain
  installer.startup.facts.c_locale
  installer.startup.facts.tk_library_missing
  installer.startup.facts.arguments
  installer.startup.logo
  installer.startup.message_box
  installer.startup.file_dialog_icons
  installer.startup.no_libraries.window
  installer.startup.no_libraries.facts
  installer.startup.no_libraries.message_box
  installer.startup.no_libraries.file_dialog_icons
  PROPERTIES TIMEOUT 90)
