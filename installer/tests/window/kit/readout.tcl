# Read-out of the live installer window for the window tests.  A test
# kit's setup.ini sources this file; once the main window is shown, the
# widget tree, each widget's class, chosen options and packing, and some
# facts about the main window are written to the file named by
# $env(KIT_READOUT), as commands "window", "slaves" and "fact".

# ReadoutOptions --
#	Returns the option words and values of w that the tests look at.
proc ReadoutOptions {w} {
    switch -- [winfo class $w] {
	Frame {set names {-relief -borderwidth}}
	Label {set names {-text -width -anchor -justify -bitmap -relief}}
	Entry {
	    set names {-textvariable -width -state -show -background
		-selectforeground -selectbackground -selectborderwidth}
	}
	Scrollbar {set names {-orient -borderwidth -width -command}}
	Text {set names {-relief -width -height -state -yscrollcommand}}
	Button {set names {-text -width -command}}
	default {set names {}}
    }
    set options {}
    foreach name $names {
	lappend options $name [$w cget $name]
    }
    if {[winfo class $w] eq "Button"} {
	lappend options <Return> [bind $w <Return>]
    }
    return $options
}

# ReadoutTree --
#	Writes the records of w and of all its descendants, depth first.
proc ReadoutTree {f w} {
    set pack {}
    if {[winfo manager $w] eq "pack"} {
	set pack [pack info $w]
    }
    puts $f [list window $w [winfo class $w] [ReadoutOptions $w] $pack]
    if {[pack slaves $w] ne ""} {
	puts $f [list slaves $w [pack slaves $w]]
    }
    foreach child [winfo children $w] {
	ReadoutTree $f $child
    }
}

# ReadoutFacts --
#	Writes what the tests need to know about the main window and the
#	installer's globals.
proc ReadoutFacts {f} {
    set kit {centerScreen wid DialogCreate DialogActivate DialogButton
	DialogOkButton DialogCancelButton DialogDismissButton DialogXButton
	DialogHead DialogBody DialogContainer DialogFoot DialogMessage
	DialogLabel DialogEntry DialogInfo DialogList DialogText
	DialogOption DialogCheck DialogRadio MessageDialog NOP}
    set missing {}
    foreach name $kit {
	if {[info procs $name] eq ""} {
	    lappend missing $name
	}
    }
    set entry {}
    set places {}
    if {[winfo exists .1.3.6.8]} {
	set entry [.1.3.6.8 get]
	foreach w {.1.3.6.8 .foot.9} {
	    lappend places $w [list [winfo rootx $w] [winfo rooty $w] \
		[winfo width $w] [winfo height $w]]
	}
    }
    foreach {name value} [list \
	    title [wm title .] resizable [wm resizable .] \
	    iconbitmap [wm iconbitmap .] iconname [wm iconname .] \
	    focus [focus -lastfor .] grab [grab current] \
	    children [winfo children .] missing_procs $missing \
	    window_id $::window_id completed $::completed \
	    dest_dir $::dest_dir entry $entry places $places \
	    screen [list [winfo screenwidth .] [winfo screenheight .]] \
	    requested [list [winfo reqwidth .] [winfo reqheight .]] \
	    size [list [winfo width .] [winfo height .]] \
	    geometry [wm geometry .] \
	    root [list [winfo rootx .] [winfo rooty .]]] {
	puts $f [list fact $name $value]
    }
}

# ReadoutWhenShown --
#	Writes the read-out once the main window is on the screen; the file
#	appears whole, under its name, only when it is complete.
proc ReadoutWhenShown {file {tries 0}} {
    # Tk hands a focus that was set before the window appeared to its
    # widget only when the server's map event comes in, which can trail
    # the window becoming viewable on a loaded machine; a focus that
    # never arrives is still read (and found wrong) after three seconds.
    if {![winfo viewable .]
	    || ([focus -lastfor .] eq "." && [incr tries] < 30)} {
	after 100 [list ReadoutWhenShown $file $tries]
	return
    }
    update idletasks
    set f [open $file.new w]
    ReadoutTree $f .
    ReadoutFacts $f
    close $f
    file rename -force $file.new $file
}

after idle [list ReadoutWhenShown $env(KIT_READOUT)]
