# State of the live installer for the run tests.  A test kit's setup.ini
# sources this file; from then on, every tenth of a second, what the tests
# look at is written to the file named by $env(RUN_STATE) as one Tcl dict:
# the log, the Install button, the run's globals, the participant fields,
# the grab, the current directory, and every toplevel with its title,
# geometry, message and widgets (options, packing and places on the
# screen).  The file is replaced whole, and only when the state has
# changed.

# ProbeGlobal --
#	Returns the value of the global name ("unset" when it has none; the
#	whole array as a sorted list of pairs for an array).
proc ProbeGlobal {name} {
    upvar #0 $name value
    if {[array exists value]} {
	return [lsort -stride 2 [array get value]]
    }
    if {[info exists value]} {
	return $value
    }
    return unset
}

# ProbeWidgets --
#	Returns, for w and all its descendants, path, class, the options
#	that the tests look at (those that the widget has), pack settings
#	and place on the screen of each widget.
proc ProbeWidgets {w} {
    set class [winfo class $w]
    set options {}
    foreach option {-text -textvariable -bitmap -width -wraplength -justify
	-anchor -relief -borderwidth} {
	if {![catch {$w cget $option} value]} {
	    lappend options $option $value
	}
    }
    set pack {}
    if {[winfo manager $w] eq "pack"} {
	set pack [dict remove [pack info $w] -in]
    }
    set place {}
    if {[winfo viewable $w]} {
	set place [list [winfo rootx $w] [winfo rooty $w] \
	    [winfo width $w] [winfo height $w]]
    }
    set widgets [list [list $w $class $options $pack $place]]
    foreach child [winfo children $w] {
	if {[winfo toplevel $child] eq [winfo toplevel $w]} {
	    lappend widgets {*}[ProbeWidgets $child]
	}
    }
    return $widgets
}

# ProbeToplevels --
#	Returns w and every toplevel below it.
proc ProbeToplevels {w} {
    set tops [list $w]
    foreach child [winfo children $w] {
	if {[winfo toplevel $child] eq $child} {
	    lappend tops {*}[ProbeToplevels $child]
	} else {
	    foreach top [lrange [ProbeToplevels $child] 1 end] {
		lappend tops $top
	    }
	}
    }
    return $tops
}

# ProbeState --
#	Returns the state of the installer as a dict.
proc ProbeState {} {
    set windows {}
    foreach top [ProbeToplevels .] {
	set message ""
	if {[winfo exists $top.msg]} {
	    set message [$top.msg cget -text]
	}
	dict set windows $top [dict create title [wm title $top] \
	    state [wm state $top] viewable [winfo viewable $top] \
	    geometry [wm geometry $top] \
	    requested [list [winfo reqwidth $top] [winfo reqheight $top]] \
	    screen [list [winfo screenwidth $top] [winfo screenheight $top]] \
	    message $message widgets [ProbeWidgets $top]]
    }
    set state [dict create windows $windows grab [grab current] \
	focus [focus] pwd [pwd]]
    if {[winfo exists .1.4.t]} {
	dict set state log [.1.4.t get 1.0 end-1c]
	dict set state install [.foot.9 cget -state]
    }
    foreach name {completed dest_dir result rtp_dialog rtpName rtpEmail
	rtpPhone} {
	dict set state $name [ProbeGlobal $name]
    }
    return $state
}

# ProbeWrite --
#	Writes the state when it has changed, then looks again later.
proc ProbeWrite {file last} {
    set state [ProbeState]
    if {$state ne $last} {
	set f [open $file.new w]
	puts $f $state
	close $f
	file rename -force $file.new $file
    }
    after 100 [list ProbeWrite $file $state]
}

after idle [list ProbeWrite $env(RUN_STATE) {}]
