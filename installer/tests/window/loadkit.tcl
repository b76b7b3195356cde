# Loads the procedures of the installer script, and the counter that wid
# works on, into the running interpreter without running the rest of its
# top level (which needs the setup program's bitmap and a kit directory).

proc loadKit {path} {
    set f [open $path]
    set text [read $f]
    close $f
    set command ""
    foreach line [split $text \n] {
	if {$command eq "" && [regexp {^\s*(#|$)} $line]} {
	    continue
	}
	append command $line \n
	if {![info complete $command]} {
	    continue
	}
	if {[regexp {^\s*(proc\s|set window_id\s)} $command]} {
	    uplevel #0 $command
	}
	set command ""
    }
}
