# tkfbox.cmake -- makes the file dialog script that setup carries.
#
# Run in script mode at build time:
#   cmake -DINPUT=<installed tkfbox.tcl> -DOUTPUT=<file> -P tkfbox.cmake
# Tk 8.6's file dialog builds its three icons from image data inside the
# script when the script is loaded.  The kit's dialog reads them instead
# from files that tkFDialog_GetImgFile names, in the directory rsc under
# $vesk_home, and only when a dialog is built, so that loading the script
# needs neither vesk_home nor those files.  Each change is made at a
# marker of the installed script; a marker that is missing stops the build
# rather than carrying a dialog that is half changed.

foreach(var INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "tkfbox.cmake: ${var} is not set")
  endif()
endforeach()
file(READ ${INPUT} text)

# find_marker(<variable> <marker> <from>): the position of the first
# occurrence of <marker> at or after position <from>.
function(find_marker variable marker from)
  string(SUBSTRING "${text}" ${from} -1 rest)
  string(FIND "${rest}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tkfbox.cmake: ${INPUT} has no \"${marker}\"; "
      "this Tk release's file dialog needs a new look at this patch")
  endif()
  math(EXPR at "${at} + ${from}")
  set(${variable} ${at} PARENT_SCOPE)
endfunction()

# 1. Drop the inline images from the script's namespace block: from the
#    comment that introduces them to the block's closing brace.
find_marker(drop_from "    # Create the images if they did not already exist.\n" 0)
find_marker(drop_to "\n}\n\n# ::tk::dialog::file:: --" ${drop_from})
math(EXPR drop_length "${drop_to} - ${drop_from}")
string(SUBSTRING "${text}" ${drop_from} ${drop_length} dropped)
foreach(image updirImage folderImage fileImage)
  string(FIND "${dropped}" "set ::tk::Priv(${image})" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "tkfbox.cmake: the inline ${image} was not where expected")
  endif()
endforeach()
string(SUBSTRING "${text}" 0 ${drop_from} head)
string(SUBSTRING "${text}" ${drop_to} -1 tail)
set(text "${head}${tail}")

# 2. Make the images at the start of Create, before its toplevel exists,
#    so that a missing file leaves no half-built dialog behind.
set(create_head "proc ::tk::dialog::file::Create {w class} {\n")
find_marker(create "${create_head}" 0)
find_marker(globals "    global tk_library\n" ${create})
string(LENGTH "    global tk_library\n" globals_length)
math(EXPR insert_at "${globals} + ${globals_length}")
set(load_images [=[

    # The icons are the kit's own files, read when the first dialog is built.
    if {![info exists Priv(updirImage)]} {
	set Priv(updirImage) [image create bitmap \
		-file [tkFDialog_GetImgFile $w updir.xbm]]
    }
    if {![info exists Priv(folderImage)]} {
	set Priv(folderImage) [image create photo \
		-file [tkFDialog_GetImgFile $w folder.gif]]
    }
    if {![info exists Priv(fileImage)]} {
	set Priv(fileImage) [image create photo \
		-file [tkFDialog_GetImgFile $w textfile.gif]]
    }
]=])
string(SUBSTRING "${text}" 0 ${insert_at} head)
string(SUBSTRING "${text}" ${insert_at} -1 tail)
set(text "${head}${load_images}${tail}")

# 3. The procedure that names the icon files.
string(APPEND text [=[

# tkFDialog_GetImgFile --
#
#	Returns the path of one of the file dialog's icon files.  They come
#	with the kit, in the directory rsc under vesk_home, not from Tk's
#	library.  Fails when vesk_home is not set.
#
# Arguments:
#	w	The dialog.
#	file	The icon file's name.

proc tkFDialog_GetImgFile {w file} {
    global tk_library env vesk_home
    return [file join $vesk_home/rsc $file]
}
]=])

file(WRITE ${OUTPUT} "${text}")
