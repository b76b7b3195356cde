# Helpers of the run tests: test kits with a private home directory, the
# real setup program started in them, its state as the kit's probe
# (probe.tcl) writes it, and real clicks and key presses from xdotool.

package require tcltest 2
namespace import ::tcltest::*

set runDir [file dirname [file normalize [info script]]]
# What a failed run left is cleared first: a tree deeper than a path may
# be long, which file delete cannot remove, would fail every later run.
exec rm -rf -- [file join [temporaryDirectory] scratch]
set scratch [file normalize [makeDirectory scratch]]
set kitCount 0

# pause --
#	Lets ms milliseconds pass.
proc pause {ms} {
    after $ms {set ::paused 1}
    vwait ::paused
}

# writeFile --
#	Writes text to the file at path, making missing directories.
proc writeFile {path text} {
    file mkdir [file dirname $path]
    set f [open $path w]
    puts -nonewline $f $text
    close $f
}

# readFile --
#	Returns the contents of the file at path.
proc readFile {path} {
    set f [open $path]
    set text [read $f]
    close $f
    return $text
}

# writeScript --
#	Writes an executable shell script of the body at path.
proc writeScript {path body} {
    writeFile $path "#!/bin/sh\n$body\n"
    file attributes $path -permissions 0755
}

# newKit --
#	Makes a fresh kit directory (dir, or a new one in the scratch
#	directory): bin/vesk-hello (executable), doc/help/index.html, the
#	sdr plug-in file, an empty home directory and a setup.ini of the text
#	ini that also loads the probe.  Returns the kit directory.
proc newKit {ini {dir {}}} {
    global scratch kitCount runDir
    if {$dir eq ""} {
	set dir [file join $scratch kit[incr kitCount]]
    }
    file mkdir $dir/home
    writeScript $dir/bin/vesk-hello {echo hello}
    writeFile $dir/doc/help/index.html "<html>guide</html>\n"
    writeFile $dir/sdr2.plugin.S22.whiteboard.udp.vesk.vesk "plugin\n"
    writeFile $dir/setup.ini "$ini\nsource [list $runDir/probe.tcl]\n"
    return $dir
}

# The log of the three later steps when the participant data are found,
# the plug-in directory exists and a gs is in PATH.
set laterSteps "\nChecking RTP default values ... found.\n\
    \nINSTALLING SDR PLUGIN:\nChecking ~/.sdr directory ... found.\n\
    Checking ~/.sdr/plugins directory ...found.\n\
    Copying sdr 2 plugin ... ok\n\
    \nChecking for ghostscript (gs) in the PATH ... available\n"
set laterSteps [string map {"\n " "\n"} $laterSteps]

set failureReport "Installation failed! Could not succeed in copying  all\
    installation files. Please check permissions and/or  path/file names\
    and restart setup. See installation script  for details."

# Tests that mount file systems run setup in a mount namespace of its own.
testConstraint mountNamespace [expr {![catch {exec unshare -m true}]}]

# Tests of what a plain user may delete run setup as nobody, which only
# root can become; the words put before setup for it.
set asNobody [list {*}[auto_execok setpriv] --reuid=nobody --regid=nogroup \
    --clear-groups]
testConstraint plainUser [expr {[exec id -u] == 0
    && ![catch {exec {*}$asNobody true}]}]

# giveToNobody --
#	Makes nobody the owner of dir and everything in it, links as links.
proc giveToNobody {dir} {
    exec chown -R -h nobody:nogroup $dir
}

# The kit of a full installation, with the browser left to each test.
set fullKit {
    set installation {
	{bin {bin/vesk-hello}}
	{doc/help {doc/help/index.html}}
    }
}

# Words put before the setup program when it is started (programs named
# by absolute paths: setup starts with the PATH of its test).
set setupPrefix {}

# startSetup --
#	Starts setup (after the words of setupPrefix) in the kit dir with
#	HOME set to dir/home, PATH to a
#	directory of the kit that holds a gs (unless given), and the further
#	environment given as name value pairs.  Its standard error goes to
#	dir/stderr.  Returns the channel of its standard output.
proc startSetup {dir args} {
    global setup env
    file mkdir $dir/path
    writeFile $dir/path/gs ""
    set settings [dict merge [dict create HOME $dir/home PATH $dir/path \
	RUN_STATE $dir/state] [dict create {*}$args]]
    set saved {}
    foreach {name value} $settings {
	if {[info exists env($name)]} {
	    lappend saved $name $env($name)
	}
	set env($name) $value
    }
    set here [pwd]
    cd $dir
    try {
	set chan [open |[list {*}$::setupPrefix $setup 2> $dir/stderr] r]
    } finally {
	cd $here
	foreach {name value} $settings {
	    unset -nocomplain env($name)
	}
	array set env $saved
    }
    fconfigure $chan -blocking 0
    return $chan
}

# stateOf --
#	Returns the state that the probe last wrote in the kit dir, or an
#	empty dict when there is none yet.
proc stateOf {dir} {
    if {[catch {readFile $dir/state} state]} {
	return {}
    }
    return $state
}

# waitState --
#	Waits until the condition, evaluated in the caller with the variable
#	state set to the kit's latest state, holds; for at most ten seconds.
#	Returns the state then, or raises an error with the last state.
proc waitState {dir condition} {
    upvar 1 state state
    for {set i 0} {$i < 100} {incr i} {
	set state [stateOf $dir]
	if {[dict size $state] > 0 && [uplevel 1 [list expr $condition]]} {
	    return $state
	}
	pause 100
    }
    return -code error "timed out waiting for {$condition}"
}

# windowOf --
#	Returns the probe's record of the toplevel top (empty when absent).
proc windowOf {state top} {
    if {![dict exists $state windows $top]} {
	return {}
    }
    dict get $state windows $top
}

# boxOf --
#	Returns the path of the message box that is up (a child of the
#	window that owns it), or an empty string when there is none.
proc boxOf {state} {
    foreach top [dict keys [dict get $state windows]] {
	if {[string match *.__tk__messagebox $top]
		&& [dict get [windowOf $state $top] viewable]} {
	    return $top
	}
    }
    return ""
}

# messageOf --
#	Returns the title and the text of the message box that is up, or
#	an empty list when there is none.
proc messageOf {state} {
    set box [boxOf $state]
    if {$box eq ""} {
	return {}
    }
    list [dict get [windowOf $state $box] title] \
	[dict get [windowOf $state $box] message]
}

# widgetOf --
#	Returns the probe's record of the widget path in the toplevel top:
#	path, class, text options, pack settings and place.
proc widgetOf {state top path} {
    foreach widget [dict get [windowOf $state $top] widgets] {
	if {[lindex $widget 0] eq $path} {
	    return $widget
	}
    }
    return -code error "no widget $path in $top"
}

# click --
#	Clicks mouse button 1 in the middle of the widget path of the
#	toplevel top, as the kit's latest state places it.
proc click {dir top path} {
    set state [waitState $dir {[llength [lindex [widgetOf $state $top $path] 4]] == 4}]
    lassign [lindex [widgetOf $state $top $path] 4] x y width height
    set x [expr {$x + $width / 2}]
    set y [expr {$y + $height / 2}]
    # --sync waits for the pointer to arrive, for 15 seconds when it is
    # there already (a button where the last box had its own).
    regexp {X=(\d+)\s+Y=(\d+)} [exec xdotool getmouselocation --shell] -> atX atY
    if {$x != $atX || $y != $atY} {
	exec xdotool mousemove --sync $x $y
    }
    exec xdotool click 1
}

# answerBox --
#	Waits for the message box with the text (any box when text is
#	empty), holding the grab, and clicks its button named button (ok,
#	cancel, yes, no); then, unless wait is 0 (the answer ends the
#	process), waits until it is gone.  Returns the box's title and text
#	and its button that had the focus.
proc answerBox {dir text button {wait 1}} {
    waitState $dir {[messageOf $state] ne ""
	&& ($text eq "" || [lindex [messageOf $state] 1] eq $text)
	&& [dict get $state grab] eq [boxOf $state]
	&& [string match [boxOf $state].* [dict get $state focus]]}
    set shown [list {*}[messageOf $state] [dict get $state focus]]
    set box [boxOf $state]
    click $dir $box $box.$button
    if {$wait} {
	# Gone, or replaced by the next box at once.
	set text [lindex $shown 1]
	waitState $dir {[lindex [messageOf $state] 1] ne $text}
    }
    return $shown
}

# reportOf --
#	Waits for the message box that ends a run: the log then ends with
#	the ghostscript check.  Returns the state.
proc reportOf {dir} {
    waitState $dir {[messageOf $state] ne ""
	&& [regexp {Checking for ghostscript \(gs\) in the PATH \.\.\. (available|not found)\n$} [dict get $state log]]}
}

# dialogUp --
#	Waits until the RTP query dialog is shown and holds the grab.
#	Returns the state then.
proc dialogUp {dir} {
    set dialog .queryRTPdefaults
    waitState $dir {[windowOf $state $dialog] ne ""
	&& [dict get [windowOf $state $dialog] viewable]
	&& [dict get $state grab] eq $dialog}
}

# install --
#	Clicks Install in a running setup, waits for the final report and
#	answers it.  Returns the state shown with the report.
proc install {dir} {
    waitState $dir {[dict exists $state install]}
    click $dir . .foot.9
    set report [reportOf $dir]
    answerBox $dir [lindex [messageOf $report] 1] ok
    return $report
}

# exitStatus --
#	Waits at most tenths/10 seconds (ten seconds by default) for setup
#	to end.  Returns its exit status, or "running" (and leaves it
#	running) when it did not end.
proc exitStatus {chan {tenths 100}} {
    for {set i 0} {$i < $tenths} {incr i} {
	if {[catch {read $chan}] || [eof $chan]} {
	    fconfigure $chan -blocking 1
	    if {[catch {close $chan} message options]} {
		set code [dict get $options -errorcode]
		if {[lindex $code 0] eq "CHILDSTATUS"} {
		    return [lindex $code 2]
		}
		return $message
	    }
	    return 0
	}
	pause 100
    }
    return running
}

# stopSetup --
#	Ends a setup that the test started and is done with.
proc stopSetup {chan} {
    catch {exec kill [pid $chan]}
    catch {close $chan}
}

# treeOf --
#	Returns the files and directories below dir, relative to it and
#	sorted, directories marked with a trailing slash.
proc treeOf {dir} {
    set found {}
    foreach path [glob -nocomplain -directory $dir * .*] {
	set name [file tail $path]
	if {$name in {. ..}} {
	    continue
	}
	if {[file isdirectory $path]} {
	    lappend found $name/
	    foreach below [treeOf $path] {
		lappend found $name/$below
	    }
	} else {
	    lappend found $name
	}
    }
    lsort $found
}

# contentsOf --
#	Returns every file, directory and symbolic link below dir, but for
#	the paths in skip, relative to dir and sorted, each with its kind and
#	its bytes, its target or nothing (a fifo, a device), and, unless
#	modes is 0, its permission bits.  Links below dir are not followed.
proc contentsOf {dir {skip {}} {modes 0}} {
    set found {}
    foreach path [glob -nocomplain -directory $dir * .*] {
	set name [file tail $path]
	if {$name in {. ..} || $path in $skip} {
	    continue
	}
	file lstat $path st
	set mode {}
	if {$modes} {
	    set mode [list [format %04o [expr {$st(mode) & 07777}]]]
	}
	set kind $st(type)
	switch -- $kind {
	    directory {
		lappend found [list $name/ $kind {} {*}$mode]
		foreach below [contentsOf $path $skip $modes] {
		    lappend found [lreplace $below 0 0 $name/[lindex $below 0]]
		}
	    }
	    link {
		lappend found [list $name $kind [file readlink $path] {*}$mode]
	    }
	    file {
		set f [open $path rb]
		lappend found [list $name $kind [read $f] {*}$mode]
		close $f
	    }
	    default {
		lappend found [list $name $kind {} {*}$mode]
	    }
	}
    }
    lsort -index 0 $found
}

# symlink --
#	Makes the symbolic link name, leading to target as written, and the
#	directory that holds it.
proc symlink {name target} {
    file mkdir [file dirname $name]
    exec ln -s $target $name
}

# finish --
#	Ends the test file with a status that says whether all passed.
proc finish {} {
    set failed $::tcltest::numTests(Failed)
    cleanupTests
    exit [expr {$failed > 0}]
}
