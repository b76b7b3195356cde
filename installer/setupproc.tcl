# setupproc.tcl -- the vesk kit installer.
#
# The setup program evaluates this script once, at global level, after Tk
# and its library scripts are loaded.  The top level prepares the main
# window, sets the defaults that the kit's ./setup.ini may override,
# sources ./setup.ini and builds the installer window.  Everything after
# that runs from the event loop, started by the window's two buttons:
# Install copies the kit's files into the installation directory, makes
# sure that the user's RTP participant defaults exist, installs the sdr
# plug-in and looks for ghostscript, then reports; Exit ends the
# installer, after a completed installation offering the user guide.
#
# The Dialog* procedures form a small kit for building windows out of
# frames, labels, entries, lists and buttons with uniform packing.  Most
# of them name their widgets with numbers from wid, so that callers never
# have to invent widget names and numbered names never collide.
#
# The setup program sets the global typed_encoding to the name of the
# encoding in which text typed into the installation path and the RTP
# fields must be writable: the system encoding where that is the locale's
# character set, "ascii" where Tcl took another set for want of an
# encoding of the locale's (its system encoding then still reads and
# writes the bytes of the names it is given as they are).  Where it is
# unset, as in a plain tclsh, the system encoding stands.
#
# Kit procedures take their options as trailing words, all read the same
# way: every word is compared with the option words, a match takes the
# word after it as its value (empty when there is none), and scanning
# goes on with that very next word.  Unknown words are ignored and the
# last occurrence of an option wins.

wm title . Setup
wm resizable . 0 0
wm iconbitmap . logo
wm iconname . setup

# These apply to every entry of the program, including those of the RTP
# participant dialog.
option add *Entry*background white
option add *Entry*selectForeground white
option add *Entry*selectBackground black
option add *Entry*selectBorderWidth 0

# ---- The installation path check ------------------------------------------

# CheckPath --
#	Looks for a file named app_name in the current directory and in
#	every directory named in PATH.  Only existence counts: the file need
#	not be executable, nor even a plain file.  An empty component of
#	PATH stands for the current directory, which is tested anyway.
#	Returns 1 when one was found, else 0.
proc CheckPath {app_name} {
    global env
    set found 0
    if {[file exists ./$app_name]} {
	set found 1
    }
    # Without PATH only the current directory is searched: reading the
    # missing variable would end the whole run without its report.
    set path ""
    if {[info exists env(PATH)]} {
	set path $env(PATH)
    }
    foreach p [split $path :] {
	if {$p ne "" && [file exists $p/$app_name]} {
	    set found 1
	}
    }
    return $found
}

# ---- Text in the system's character set ------------------------------------

# SystemEncodingHolds --
#	Tells whether text that the user gave can be written as the locale
#	reads it, in file names and in the files that the installer writes:
#	whether the encoding of typed text (typed_encoding, else the system
#	encoding) holds every character of text, so that converting text to
#	it and back gives the same text.  Returns 1 when it does, else 0.
proc SystemEncodingHolds {text} {
    global typed_encoding
    set encoding [encoding system]
    if {[info exists typed_encoding]} {
	set encoding $typed_encoding
    }
    # Tcl's ASCII encoding is a file of its library directory, which the
    # setup program may run without.
    if {$encoding eq "ascii"} {
	return [string is ascii $text]
    }
    # Tcl 8.6 holds a character beyond U+FFFF that Tk gives it as its four
    # UTF-8 bytes, and gives the same character back from a conversion as
    # a pair of surrogates, which never compares equal to the first: text
    # is brought to the second form before the round trip.
    set text [encoding convertfrom utf-8 [encoding convertto utf-8 $text]]
    expr {[encoding convertfrom $encoding [encoding convertto $encoding $text]]
	eq $text}
}

# ---- The RTP participant defaults -----------------------------------------

# CheckRTPdefaults --
#	Makes sure that the participant data exist: in the X resources
#	rtpName and rtpEmail, in ~/.RTPdefaults, or else as typed into the
#	query dialog, which then writes that file.  Returns 0 when the data
#	were created through the dialog, 1 when they were found and 2 when
#	they could be neither found nor created.
proc CheckRTPdefaults {} {
    global rtp_dialog
    set name [option get . rtpName ""]
    set email [option get . rtpEmail ""]
    if {$name ne "" && $email ne ""} {
	return 1
    }
    # Only the file's existence is judged here: an empty file counts.
    if {[file exists ~/.RTPdefaults]} {
	if {[ParseRTPdefaults]} {
	    return 1
	}
	return 2
    }
    QueryRTPdefaults
    if {$rtp_dialog == 1} {
	return 0
    }
    return 2
}

# QueryRTPdefaults --
#	Asks for the participant's name, e-mail address and telephone
#	number in the modal dialog .queryRTPdefaults, whose entries edit the
#	globals rtpName, rtpEmail and rtpPhone, and waits until it is gone.
#	Its buttons (and the window manager's close, taken as Cancel) leave
#	the outcome in rtp_dialog.  Returns an empty result.
proc QueryRTPdefaults {} {
    set w .queryRTPdefaults
    toplevel $w
    wm title $w "Please enter RTP default values ..."
    wm protocol $w WM_DELETE_WINDOW [list QueryRTPdefaultsCancel $w]

    frame $w.f5
    label $w.f5.l4 -bitmap questhead
    label $w.f5.l5 -wraplength 200 -justify left -text "Could not find a\
	.RTPdefaults file in your  home directory! Please enter RTP\
	participant infos for generating  a new .RTPdefaults file!"
    frame $w.f0 -relief groove -borderwidth 2
    foreach {row label text entry variable width} {
	f1 l1 Name: name rtpName 30
	f2 l2 Email: email rtpEmail 30
	f3 l3 Fon: phone rtpPhone 20
    } {
	frame $w.f0.$row
	label $w.f0.$row.$label -text $text -width 10
	entry $w.f0.$row.$entry -textvariable $variable -width $width
    }
    frame $w.f4
    button $w.f4.ok -text Ok -command [list QueryRTPdefaultsOK $w]
    button $w.f4.cancel -text Cancel -command [list QueryRTPdefaultsCancel $w]

    pack $w.f5 $w.f0 $w.f4 -side top -padx 5 -pady 5
    pack $w.f5.l4 $w.f5.l5 -side left -padx 5 -pady 5
    pack $w.f0.f1 $w.f0.f2 $w.f0.f3 -side top -anchor w
    pack $w.f0.f1.l1 $w.f0.f1.name -side left -anchor w
    pack $w.f0.f2.l2 $w.f0.f2.email -side left -anchor w
    pack $w.f0.f3.l3 $w.f0.f3.phone -side left -anchor w
    pack $w.f4.cancel $w.f4.ok -side right -padx 5

    centerScreen $w
    tkwait visibility $w
    grab $w
    tkwait window $w
    # The destroyed dialog took its grab with it; release one only if
    # it is still there.
    if {[winfo exists $w]} {
	grab release $w
    }
    return
}

# QueryRTPdefaultsOK --
#	The Ok button of the query dialog w: without a name, or with a field
#	that the system's character set cannot hold, it says so and leaves
#	the dialog open; otherwise it writes ~/.RTPdefaults, records in
#	rtp_dialog whether that worked and closes the dialog.  Returns an
#	empty result.
proc QueryRTPdefaultsOK {w} {
    global rtpName rtpEmail rtpPhone rtp_dialog
    if {$rtpName eq ""} {
	# Owned by the dialog, so that the window manager keeps it above
	# the dialog: behind it, it would hold the grab unseen.
	tk_messageBox -type ok -icon info -parent $w \
	    -message "You have to specify at least a participant name!"
	return
    }
    # The file is written in the system's character set, which turns a
    # character that it lacks into "?" or fails on it: such a text is
    # changed by the user before anything is written.
    foreach {field label} {rtpName Name rtpEmail Email rtpPhone Fon} {
	if {![SystemEncodingHolds [set $field]]} {
	    tk_messageBox -type ok -icon info -parent $w \
		-message "The $label field cannot be written in this\
		system's character set. Please change it."
	    return
	}
    }
    set rtp_dialog [WriteRTPdefaults]
    destroy $w
    return
}

# QueryRTPdefaultsCancel --
#	The Cancel button of the query dialog w, and its close through the
#	window manager: nothing is written.  Returns an empty result.
proc QueryRTPdefaultsCancel {w} {
    global rtp_dialog
    set rtp_dialog 0
    destroy $w
    return
}

# WriteRTPdefaults --
#	Writes ~/.RTPdefaults anew with one line "*FIELD: VALUE" for each
#	participant field that is not empty, in the order name, e-mail,
#	telephone.  Returns 1 when written, 0 when the file cannot be opened
#	(after saying so on standard error).  A file that cannot be written
#	whole is removed, and the error is raised.
proc WriteRTPdefaults {} {
    global rtpName rtpEmail rtpPhone
    if {[catch {open ~/.RTPdefaults w} f]} {
	puts stderr "cannot open ~/.RTPdefaults"
	return 0
    }
    if {[catch {
	foreach field {rtpName rtpEmail rtpPhone} {
	    set value [set $field]
	    if {$value ne ""} {
		puts $f "*$field: $value"
	    }
	}
	close $f
    } message options]} {
	# A failed close has closed the file already.
	catch {close $f}
	# What was written (an empty file, on a full disk) would be found by
	# every later run as the user's data, and never asked for again.
	# Through a dangling link, the file made is the link's target.  A
	# device (which nothing here made) is left alone.
	if {![catch {PhysicalPath ~/.RTPdefaults} made] && [file isfile $made]} {
	    catch {file delete -- $made}
	}
	return -options $options $message
    }
    return 1
}

# ParseRTPdefaults --
#	Sets the participant fields from ~/.RTPdefaults.  A line sets a field
#	when it holds the field's name followed by a colon; the value is the
#	rest of the line after its first colon, without leading blanks.  A
#	later line overrides an earlier one, and one line may set several
#	fields.  Of a large file only the first 16777216 characters are
#	read.  Returns 1 when the file was read (whatever it held), 0 when
#	it is no regular file or cannot be read (after saying so on
#	standard error).
proc ParseRTPdefaults {} {
    global rtpName rtpEmail rtpPhone
    # Only a regular file is read: a FIFO would block the installer, a
    # device could be read without end, and a directory opens but cannot
    # be read.  Should the name change after the test, the open still
    # does not wait.
    if {![file isfile ~/.RTPdefaults]
	    || [catch {open ~/.RTPdefaults {RDONLY NONBLOCK}} f]} {
	puts stderr "cannot open ~/.RTPdefaults"
	return 0
    }
    # Far more than any participant data: what lies beyond is not read.
    if {[catch {read $f 16777216} text]} {
	close $f
	puts stderr "cannot open ~/.RTPdefaults"
	return 0
    }
    close $f
    # Only the lines that name a field matter, and a list of every line
    # of a large file would take many times its size.
    foreach line [regexp -all -inline -line \
	    {^.*rtp(?:Name|Email|Phone):.*$} $text] {
	set colon [string first : $line]
	set value [string trimleft [string range $line $colon+1 end] " \t\r\n"]
	foreach field {rtpName rtpEmail rtpPhone} {
	    if {[string match "*$field:*" $line]} {
		set $field $value
	    }
	}
    }
    return 1
}

# ---- The dialog kit ----------------------------------------------------------

# DialogOptions --
#	Reads the option words of a kit procedure by the kit's one rule and
#	sets, in the caller, one variable per option, named as the option
#	without its hyphen.  options is a list of option words each followed
#	by its default; every word of words that equals one of them sets
#	that option to the word after it (empty when there is none), and
#	scanning goes on with that very next word, so a value word that
#	equals an option word sets that option too.  flags lists the options
#	that take no value: their variables are 1 when the word occurs, else
#	0.  Other words are ignored; the last occurrence wins.  Returns an
#	empty result.
proc DialogOptions {words options {flags {}}} {
    foreach {option default} $options {
	uplevel 1 [list set [string range $option 1 end] $default]
    }
    foreach flag $flags {
	uplevel 1 [list set [string range $flag 1 end] 0]
    }
    set i 0
    foreach word $words {
	incr i
	if {[dict exists $options $word]} {
	    uplevel 1 [list set [string range $word 1 end] [lindex $words $i]]
	} elseif {$word in $flags} {
	    uplevel 1 [list set [string range $word 1 end] 1]
	}
    }
    return
}

# centerScreen --
#	Withdraws the toplevel w, places it in the middle of its screen and
#	shows it again.  Returns an empty result.
proc centerScreen {w} {
    wm withdraw $w
    # The requested size is only known once pending geometry work is done.
    update idletasks
    set x [expr {[winfo screenwidth $w] / 2 - [winfo reqwidth $w] / 2}]
    set y [expr {[winfo screenheight $w] / 2 - [winfo reqheight $w] / 2}]
    wm geometry $w +$x+$y
    wm deiconify $w
    return
}

# wid --
#	Returns the next widget number of the run; numbers start at 1 and
#	are never handed out twice.
proc wid {} {
    global window_id
    incr window_id
}

# DialogCreate --
#	Makes the toplevel name with the given title and, when asked for,
#	an icon bitmap (-icon) and an icon name (-iconname).  Returns the
#	toplevel.
proc DialogCreate {name title args} {
    DialogOptions $args {-icon {} -iconname {}}
    toplevel $name
    wm title $name $title
    if {$icon ne ""} {
	wm iconbitmap $name $icon
    }
    if {$iconname ne ""} {
	wm iconname $name $iconname
    }
    return $name
}

# DialogActivate --
#	Places the window w1 (at -position when given, else in the middle
#	of the screen), binds Return on w2 to cmd and gives w2 the focus.
#	With -nograb it returns at once with an empty result.  Otherwise it
#	holds a local grab on w1 until w1 is destroyed and returns the
#	answer that the pressed button left in dialog_result.
proc DialogActivate {w1 w2 cmd args} {
    global dialog_result
    DialogOptions $args {-position {}} -nograb
    if {$position ne ""} {
	wm geometry $w1 $position
    } else {
	centerScreen $w1
    }
    bind $w2 <Return> $cmd
    focus $w2
    if {$nograb} {
	return
    }
    tkwait visibility $w1
    grab $w1
    tkwait window $w1
    # Destroying w1 has dropped its grab already; a window that is gone
    # can no longer be named to grab release.
    if {[winfo exists $w1]} {
	grab release $w1
    }
    return $dialog_result
}

# DialogButton --
#	Makes a numbered button in w with the text and the command cmd and
#	packs it on -side (left) with -border (5) as its padding; -width
#	(6) is its width in characters.  Returns the button.
proc DialogButton {w text cmd args} {
    DialogOptions $args {-side left -border 5 -width 6}
    set b [string trimright $w .].[wid]
    button $b -text $text -width $width -command $cmd
    pack $b -side $side -padx $border -pady $border
    return $b
}

# DialogOkButton --
#	Makes in d2 an "Ok" button that runs cmd, answers 1 and destroys the
#	dialog d1.  Returns the button.
proc DialogOkButton {d1 d2 cmd} {
    DialogXButton $d1 $d2 $cmd Ok 1
}

# DialogCancelButton --
#	As DialogOkButton, with the text "Cancel" and the answer 0.
proc DialogCancelButton {d1 d2 cmd} {
    DialogXButton $d1 $d2 $cmd Cancel 0
}

# DialogDismissButton --
#	As DialogOkButton, with the text "Dismiss" and the answer 2.
proc DialogDismissButton {d1 d2 cmd} {
    DialogXButton $d1 $d2 $cmd Dismiss 2
}

# DialogXButton --
#	Makes in d2 a button with the given text that runs cmd, stores
#	result in dialog_result and destroys the dialog d1.  Returns the
#	button.
proc DialogXButton {d1 d2 cmd text result} {
    DialogButton $d2 $text \
	"$cmd\n[list set dialog_result $result]\n[list destroy $d1]"
}

# DialogHead --
#	Makes the heading label "head" of w with the text.  Returns the
#	label.
proc DialogHead {w text} {
    set l [string trimright $w .].head
    label $l -text $text
    pack $l -side top -anchor center -fill x
    return $l
}

# DialogBody --
#	Makes a numbered grooved frame in d, packed on -side (top) with
#	room around and inside it.  Returns the frame.
proc DialogBody {d args} {
    DialogOptions $args {-side top}
    set f [string trimright $d .].[wid]
    frame $f -relief groove -borderwidth 2
    pack $f -side $side -padx 10 -pady 10 -ipadx 10 -ipady 10 \
	-fill both -expand 1
    return $f
}

# DialogContainer --
#	Makes a numbered plain frame in d, packed on -side (top) to fill its
#	room, with -border (0) as its padding.  Returns the frame.
proc DialogContainer {d args} {
    DialogOptions $args {-side top -border 0}
    set f [string trimright $d .].[wid]
    frame $f
    pack $f -side $side -fill both -expand 1 -padx $border -pady $border
    return $f
}

# DialogFoot --
#	Makes the button row "foot" at the bottom of d.  Returns the frame.
proc DialogFoot {d} {
    set f [string trimright $d .].foot
    frame $f
    pack $f -side bottom -anchor center
    return $f
}

# DialogMessage --
#	Makes the frame "message" in w showing the bitmap beside the text.
#	Returns the frame.
proc DialogMessage {w bitmap text} {
    set f [string trimright $w .].message
    frame $f
    label $f.bmp -bitmap $bitmap
    label $f.text -text $text -justify left -anchor w
    pack $f.bmp $f.text -side left -anchor w -padx 10 -pady 10 -fill both
    pack $f -side top
    return $f
}

# DialogLabel --
#	Makes a numbered label in w, lsize characters wide, with -anchor (w)
#	and -relief (flat); -border (0) is its vertical padding.  Returns
#	the label.
proc DialogLabel {w label lsize args} {
    DialogOptions $args {-relief flat -anchor w -border 0}
    set l [string trimright $w .].[wid]
    label $l -text $label -width $lsize -anchor $anchor -relief $relief
    pack $l -side top -padx 5 -fill x -pady $border
    return $l
}

# DialogEntry --
#	Makes a numbered row in w: a label and an entry bound to the global
#	varname, with -state (normal) and the -show character (none).  The
#	row is packed on -side (top).  Returns the entry.
proc DialogEntry {w label lsize varname esize args} {
    DialogOptions $args {-state normal -show {} -side top}
    set f [string trimright $w .].[wid]
    frame $f
    set l $f.[wid]
    label $l -text $label -width $lsize -anchor e
    set e $f.[wid]
    entry $e -textvariable $varname -width $esize -state $state -show $show
    pack $l $e -side left -padx 5 -fill x
    pack $f -side $side -fill x -pady 4
    return $e
}

# DialogInfo --
#	Makes a numbered row in w: a label and a sunken label showing info.
#	Returns the row.
proc DialogInfo {w label lsize info isize} {
    set f [string trimright $w .].[wid]
    frame $f
    set l $f.[wid]
    label $l -text $label -width $lsize -anchor e
    set v $f.[wid]
    label $v -text $info -width $isize -anchor w -relief sunken
    pack $l $v -side left -padx 5 -fill x
    pack $f -side top -fill x -pady 4
    return $f
}

# DialogScrolled --
#	Makes the numbered block that DialogList and DialogText share: a
#	label above an inner frame holding the widget made by the command
#	widget (named name, width by height, white) and its vertical
#	scrollbar.  Returns the widget.
proc DialogScrolled {w label lsize widget name width height} {
    set f [string trimright $w .].[wid]
    frame $f
    set l $f.[wid]
    label $l -text $label -width $lsize -anchor w
    set inner $f.[wid]
    frame $inner
    $widget $inner.$name -width $width -height $height -background white \
	-yscrollcommand [list $inner.sb set]
    scrollbar $inner.sb -orient vertical -command [list $inner.$name yview]
    pack $l $inner -side top -anchor w
    pack $inner.$name -side left -fill both -expand 1
    pack $inner.sb -side right -fill y -expand 1
    pack $f -side top -fill x -pady 5 -padx 5
    return $inner.$name
}

# DialogList --
#	Makes a numbered block in w: a label above a list box of -width (15)
#	by -height (10) with a scrollbar, filled with the elements of list.
#	A click in the list box stores the nearest item's index in
#	dialog(selected) and evaluates -command1 (NOP).  The kit keeps one
#	such record: the list made last is the one clicks refer to.
#	Returns the list box.
proc DialogList {w label lsize list args} {
    global dialog
    DialogOptions $args {-width 15 -height 10 -command1 NOP}
    set lb [DialogScrolled $w $label $lsize listbox lb $width $height]
    set dialog(lbw) $lb
    set dialog(cmd) $command1
    bind $lb <Button-1> {
	set dialog(selected) [$dialog(lbw) nearest %y]
	eval $dialog(cmd)
    }
    foreach item $list {
	$lb insert end $item
    }
    return $lb
}

# DialogText --
#	Makes a numbered block in w: a label above a text widget of -width
#	(15) by -height (1) with a scrollbar, holding text and left in
#	-state (normal).  Returns the text widget.
proc DialogText {w label lsize text args} {
    DialogOptions $args {-width 15 -height 1 -state normal}
    set t [DialogScrolled $w $label $lsize text text $width $height]
    $t insert end $text
    $t configure -state $state
    return $t
}

# DialogOption --
#	Makes a numbered row in w: a label and an option menu, osize wide,
#	that sets the global varname to one of the elements of olist.
#	Returns the row.
proc DialogOption {w label lsize varname osize olist} {
    set f [string trimright $w .].[wid]
    frame $f
    set l $f.[wid]
    label $l -text $label -width $lsize -anchor e
    set m $f.[wid]
    tk_optionMenu $m $varname {*}$olist
    $m configure -width $osize -borderwidth 1
    pack $l $m -side left -padx 5 -fill x
    pack $f -side top -fill x -pady 4
    return $f
}

# DialogCheck --
#	Makes a numbered row in w holding a checkbutton for the global
#	varname; the row is packed on -side (top).  Returns the row.
proc DialogCheck {w label varname args} {
    DialogOptions $args {-side top}
    set f [string trimright $w .].[wid]
    frame $f
    set c $f.[wid]
    checkbutton $c -variable $varname -text $label
    pack $c -side left -padx 5 -fill x
    pack $f -side $side -fill x -pady 4
    return $f
}

# DialogRadio --
#	Makes a numbered row in w holding a radiobutton that sets the global
#	varname to value and runs -command (NOP); -state (normal).  Returns
#	the row.
proc DialogRadio {w label varname value args} {
    DialogOptions $args {-command NOP -state normal}
    set f [string trimright $w .].[wid]
    frame $f
    set r $f.[wid]
    radiobutton $r -variable $varname -text $label -value $value \
	-command $command -state $state
    pack $r -side left -padx 5 -fill x
    pack $f -side top -fill x -pady 4
    return $f
}

# MessageDialog --
#	Shows the dialog .message_dialog with the bitmap and the text and
#	the buttons of type: okcancel, dismiss or retrycancel.  When default
#	names one of its buttons (ok, cancel, dismiss, retry), that button
#	has the focus, the dialog is modal and the answer of the pressed
#	button is returned: 1 for Ok or Retry, 0 for Cancel, 2 for Dismiss.
#	Any other default returns an empty result and leaves the dialog up
#	without waiting.
proc MessageDialog {type default title bitmap text} {
    set d [DialogCreate .message_dialog $title]
    set body [DialogBody $d]
    set foot [DialogFoot $d]
    switch -exact -- $type {
	okcancel {
	    set ok [DialogOkButton $d $foot {}]
	    set cancel [DialogCancelButton $d $foot {}]
	}
	dismiss {
	    set dismiss [DialogDismissButton $d $foot {}]
	}
	retrycancel {
	    set retry [DialogXButton $d $foot {} Retry 1]
	    set cancel [DialogCancelButton $d $foot {}]
	}
	default {
	    puts "MessageDialog {} : unsupported dialog type"
	    return
	}
    }
    DialogMessage $body $bitmap $text
    switch -exact -- $default {
	ok - dismiss - cancel - retry {
	    # A default of another type names a button that was not made,
	    # and reading it fails.
	    return [DialogActivate $d [set $default] {}]
	}
    }
    return
}

# NOP --
#	The kit's do-nothing command.
proc NOP {} {
}

set window_id 0

# ---- The installation run ---------------------------------------------------

# Exit --
#	The Exit button.  Before a completed installation it ends the
#	process at once; after one it offers the user guide in the kit's web
#	browser first.  Does not return.
proc Exit {} {
    global completed install_dir webbrowser
    if {!$completed} {
	exit
    }
    set answer [tk_messageBox -type yesno -default no -icon question \
	-title "Setup ..." -message "The installation of vesk has been\
	successfully completed. Would you like to read vesk's user guide?"]
    update idletasks
    if {$answer eq "no"} {
	exit
    }

    # The guide is the one in the directory that the file step made, an
    # absolute path free of links and dot names: a relative one would be
    # read as a host in the URL, ~ means nothing to a browser, and a
    # browser drops a ".." by the URL's text, whatever a link before it
    # leads to.
    set guide $install_dir/doc/help/index.html
    # exec would take a word that begins with <, > or | for a
    # redirection, and a first word that begins with a hyphen for one of
    # its own switches.  The browser command is one word: it follows
    # "--", and a name of the first kind is handed over as a path to the
    # same program.
    set browser $webbrowser
    if {[regexp {^([<>|]|2>)} $browser]} {
	if {[string first / $browser] >= 0} {
	    set browser ./$browser
	} else {
	    set browser [lindex [auto_execok $browser] 0]
	}
    }

    # A remote call counts only when the browser ran, ended with status
    # 0 and said nothing on standard error: exec fails otherwise.
    if {![catch {exec -- $browser -raise -remote "openURL(file://$guide)"}]} {
	set message "Check your web browser!"
    } elseif {[catch {exec -- $browser $guide &}]} {
	set message "Could not launch $webbrowser.  Check setup.ini file!"
    } else {
	set message "Launching your web browser!"
    }
    tk_messageBox -type ok -icon info -title "Setup ..." -message $message
    exit
}

# Install --
#	The Install button: empties the log w, runs the four steps in their
#	order, each whatever the earlier ones gave, records their outcome in
#	the global array result and reports it.  Returns an empty result.
proc Install {w} {
    global result
    set steps {files InstallFiles rtp CheckRTP plugin InstallPlugin gs CheckGS}
    $w delete 1.0 end
    foreach {name step} $steps {
	set result($name) 1
    }
    foreach {name step} $steps {
	if {![$step $w]} {
	    set result($name) 0
	}
    }
    CheckResult
    return
}

# InstallFiles --
#	Copies the kit's files into the installation directory dest_dir:
#	after asking, an existing directory of that name is deleted first,
#	unless deleting it would delete the home directory, the kit or the
#	kit's items or could not be done whole, or an item could not be
#	copied; then each subdirectory that installation lists is made and
#	its items are copied into it.  A name that is there but is no
#	directory is left alone, and so is a directory that a path reaches
#	only once its missing names are made.  Records the directory made in
#	install_dir.  Stops at the first failure and leaves what was done so
#	far.  Returns 1 when everything was copied, else 0.
proc InstallFiles {w} {
    global dest_dir installation install_dir
    Info $w "COPYING FILES:\n"
    Info $w "Checking installation directory ... "
    # An empty path would put the subdirectories straight under the root
    # directory.
    if {$dest_dir eq ""} {
	Info $w "no path given.\n"
	tk_messageBox -type ok -default ok -icon info -title "Setup ..." \
	    -message "Please enter an installation path."
	return 0
    }
    # File names are written in the system's character set, which turns a
    # character that it lacks into "?": the directory made, or the one
    # offered for overwriting, would be another than the one typed.
    if {![SystemEncodingHolds $dest_dir]} {
	Info $w "cannot be written in this system's character set.\n"
	tk_messageBox -type ok -default ok -icon info -title "Setup ..." \
	    -message "$dest_dir cannot be written in this system's character\
	    set. Please choose another installation path."
	return 0
    }
    if {[file isdirectory $dest_dir]} {
	Info $w "already exists.\n"
	# OK deletes the directory whole: one whose deletion would take the
	# user's files, the kit that is being installed or what is about to
	# be copied with it is not even offered, nor one that this user
	# cannot delete whole, nor one that cannot be judged.
	set verdict [JudgeDeletion $dest_dir]
	lassign $verdict refusal doomed judged identity detail top kept
	if {$refusal ne "ok"} {
	    # An entry that this user cannot delete is named as the user
	    # would type it.
	    set entry [string trimright $dest_dir /]/$detail
	    set denied "$dest_dir holds $entry, which cannot be deleted.\
		Please choose another installation path."
	    if {$detail eq ""} {
		set denied "$dest_dir cannot be deleted.\
		    Please choose another installation path."
	    }
	    tk_messageBox -type ok -default ok -icon info -title "Setup ..." \
		-message [dict get [list \
		    unresolved "Cannot delete $dest_dir." \
		    home "$dest_dir holds your home directory or this kit.\
			Please choose another installation path." \
		    items "$dest_dir holds files that this kit installs.\
			Please choose another installation path." \
		    mount "$dest_dir holds a mounted file system.\
			Please choose another installation path." \
		    denied $denied] $refusal]
	    return 0
	}
	# Nor is it offered when the kit cannot replace it: after the delete
	# a copy that fails would leave nothing in its place.
	set uncopyable [UncopyableItem]
	if {$uncopyable ne ""} {
	    lassign $uncopyable item entry reason
	    if {$entry ne $item} {
		set reason "$entry: $reason"
	    }
	    tk_messageBox -type ok -default ok -icon info -title "Setup ..." \
		-message "$item cannot be copied: $reason.\
		$dest_dir is left as it is."
	    return 0
	}
	set answer [tk_messageBox -type okcancel -default ok -icon question \
	    -title "Setup ..." -message "There's already a directory named\
	    $dest_dir.  Ok to overwrite?"]
	update idletasks
	if {$answer ne "ok"} {
	    return 0
	}
	# The question stays up for as long as the user likes, and the
	# names on the path may change meanwhile: only the very directory
	# that was judged is deleted, and only if it is still allowed.
	if {[JudgeDeletion $dest_dir] ne $verdict} {
	    tk_messageBox -type ok -default ok -icon info -title "Setup ..." \
		-message "Cannot delete $dest_dir."
	    return 0
	}
	# The remover deletes through directory descriptors what it judged,
	# stops at the first entry that now differs from the judging, and
	# leaves the current directory alone.
	set target $doomed
	set planned $doomed
	if {[catch {DeleteTree delete $dest_dir $doomed $kept $top} message options]} {
	    # What stopped the delete, and whether it took part of the old
	    # installation with it, is only for the log.
	    lassign [dict get $options -errorcode] kind stopped deleted
	    if {"$kind $stopped" eq "DELETETREE STOPPED" && $deleted > 0} {
		Info $w "Part of the old installation was deleted before the\
		    delete stopped: $message\n"
	    } else {
		Info $w "Nothing of the old installation was deleted: $message\n"
	    }
	    tk_messageBox -type ok -default ok -icon info -title "Setup ..." \
		-message "Cannot delete $dest_dir."
	    return 0
	}
    } else {
	Info $w "not found.\n"
	# A file, a link that leads to no directory or anything else of
	# that name would be replaced by the first item copied into it.
	if {![catch {file lstat $dest_dir st}]} {
	    tk_messageBox -type ok -default ok -icon info -title "Setup ..." \
		-message "$dest_dir is not a directory.\
		Please choose another installation path."
	    return 0
	}
	# Once its missing names are made, a path such as ~/missing/.. leads
	# to a directory that is there already, which nobody was asked
	# about: its files would be replaced by the items.  Only a path
	# whose last name this run makes is taken.  One that cannot be
	# resolved is left to file mkdir, which says so.
	if {![catch {PhysicalPath $dest_dir 1 {} new} planned] && $new == 0} {
	    tk_messageBox -type ok -default ok -icon info -title "Setup ..." \
		-message "$dest_dir leads to $planned, which already exists.\
		Please choose another installation path."
	    return 0
	}
	set target $dest_dir
    }
    # From here on every act goes to the one directory that was judged
    # and deleted, or just made: read again, the path as typed may lead
    # elsewhere (a ".." after a link, a link put in its place).
    Info $w "Creating $dest_dir ..."
    if {[catch {file mkdir $target}] || [catch {PhysicalPath $target} made]
	    || $made ne $planned} {
	Info $w " failed.\n"
	return 0
    }
    set install_dir $made
    Info $w " ok.\n"
    foreach element $installation {
	set dir [lindex $element 0]
	Info $w "Creating ${dest_dir}/$dir ..."
	if {[catch {file mkdir ${made}/$dir}]} {
	    Info $w " failed.\n"
	    return 0
	}
	Info $w " ok.\n"
	Info $w "Copying files ...\n"
	foreach j [lindex $element 1] {
	    Info $w "\t$j ... "
	    # Into the existing directory: the copy keeps the item's last
	    # name component.  "--": an item or a path that begins with a
	    # hyphen is not an option.
	    if {[catch {file copy -force -- $j ${made}/$dir}]} {
		Info $w "failed\n"
		return 0
	    }
	    Info $w " ok.\n"
	}
    }
    return 1
}

# UncopyableItem --
#	Looks for an item that installation lists which a copy cannot read
#	whole: one that is not there, or one that is or holds a file that
#	cannot be read or a directory that cannot be read and searched.
#	Returns an empty list when there is none, else the item, the entry
#	that cannot be read (the item itself or a path in it) and why.
proc UncopyableItem {} {
    global installation
    foreach element $installation {
	foreach item [lindex $element 1] {
	    # A "~user" of no such user cannot be read either.
	    if {[catch {ReadableTree $item} unreadable]} {
		return [list $item $item $unreadable]
	    }
	    if {$unreadable ne ""} {
		lassign $unreadable below reason
		set entry $item
		if {$below ne ""} {
		    set entry [string trimright $item /]/$below
		}
		return [list $item $entry $reason]
	    }
	}
    }
    return
}

# JudgeDeletion --
#	Judges the existing directory path for the deletion that replacing
#	it makes.  What is judged, and then deleted, is the directory that
#	the kernel reaches through the path, not the path's text: Tcl's file
#	commands read a ".." after a link otherwise.  A link as the last
#	name is deleted alone but judged by what it leads to.  The tree
#	itself is judged by the remover (DeleteTree), entry by entry through
#	directory descriptors, as its delete will go through it.  Returns a
#	list: the verdict, then, when path could be resolved, the path that
#	the deletion removes, that path resolved to its end, the identity of
#	what it leads to, the remover's detail, the identity of what the
#	deletion removes and the kept identities (KeptIdentities) that the
#	delete must meet nowhere.  The verdict is "ok"; "unresolved" when
#	path or the tree cannot be read or judged, or when the kernel
#	reaches another directory through path than through its resolved
#	name (a link of /proc that leads into another mount namespace);
#	"home" when the deletion would delete the home directory or the kit;
#	"items" when it would delete an item or a link on the way to one;
#	"mount" when the directory is a mount point or its tree holds a
#	mount of any file system, its own included; "denied" when this user
#	cannot delete the tree whole, the detail then naming the entry that
#	cannot be deleted relative to path ("" for path itself).
proc JudgeDeletion {path} {
    if {[catch {PhysicalPath $path 0} doomed]
	    || [catch {PhysicalPath $doomed} judged]
	    || [catch {Identity $judged} identity]} {
	return unresolved
    }
    set found [list $doomed $judged $identity]
    if {[HoldsHomeOrKit $judged]} {
	return [list home {*}$found]
    }
    if {[HoldsItems $judged]} {
	return [list items {*}$found]
    }
    if {[catch {KeptIdentities} kept]} {
	return [list unresolved {*}$found]
    }
    lassign [DeleteTree judge $path $doomed $kept] verdict detail top
    return [list $verdict {*}$found $detail $top $kept]
}

# PhysicalPath --
#	Resolves the name path as the kernel does: a leading "~" expanded, a
#	relative path taken from the current directory, and every symbolic
#	link resolved before the ".." that follows it, following chains of
#	links and reading a relative target from the link's directory.  A
#	link as the last name (a trailing "/" or "." aside) is resolved too
#	unless follow is 0.  Returns the absolute path of what path names,
#	free of ".", ".." and links but for that last one.  Raises an error,
#	with the kernel's POSIX error code, when a component cannot be read,
#	when a name before the last is no directory, or after 40 links,
#	where the kernel gives up on a loop.  When linksVar is given, every
#	link that is resolved is appended to the list in that variable of
#	the caller, as a path whose names before the link's own are
#	resolved.  When newVar is given, a name that is not there is taken
#	for a directory that file mkdir would make, as the kernel then
#	resolves the path: a ".." after it goes back to the directory that
#	holds it.  The variable of that name in the caller is set to the
#	number of names at the end of the result that are still to be made:
#	0 when the path leads to what is there already.
proc PhysicalPath {path {follow 1} {linksVar {}} {newVar {}}} {
    if {$linksVar ne ""} {
	upvar 1 $linksVar resolved
    }
    if {$newVar ne ""} {
	upvar 1 $newVar new
    }
    set new 0
    set native [file nativename $path]
    if {[string index $native 0] ne "/"} {
	set native [pwd]/$native
    }
    set pending [split $native /]
    while {[llength $pending] > 1 && [lindex $pending end] in {{} .}} {
	set pending [lrange $pending 0 end-1]
    }
    set done {}
    set links 0
    while {[llength $pending] > 0} {
	set pending [lassign $pending name]
	if {$name in {{} .}} {
	    continue
	}
	if {$name eq ".."} {
	    set done [lrange $done 0 end-1]
	    if {$new > 0} {
		incr new -1
	    }
	    continue
	}
	# The components before name are resolved already, so that the
	# lstat of file type judges name alone.
	set here /[join [linsert $done end $name] /]
	if {[catch {file type $here} type options]} {
	    if {$newVar eq "" || [lindex [dict get $options -errorcode] 1] ne "ENOENT"} {
		return -options $options $type
	    }
	    set type new
	    incr new
	}
	if {$type eq "link" && ($follow || [llength $pending] > 0)} {
	    if {[incr links] > 40} {
		set reason "too many levels of symbolic links"
		return -code error -errorcode [list POSIX ELOOP $reason] \
		    "could not read \"$here\": $reason"
	    }
	    set target [file readlink $here]
	    lappend resolved $here
	    if {[string index $target 0] eq "/"} {
		set done {}
	    }
	    set pending [list {*}[split $target /] {*}$pending]
	    continue
	}
	if {$type ni {directory new} && [llength $pending] > 0} {
	    return -code error -errorcode {POSIX ENOTDIR {not a directory}} \
		"could not read \"$here\": not a directory"
	}
	lappend done $name
    }
    return /[join $done /]
}

# PathHolds --
#	Tells whether the path outer, as PhysicalPath gives it, is the path
#	inner or lies above it.  Returns 1 when it does, else 0.
proc PathHolds {outer inner} {
    # Compared component by component: /home/ann is not above /home/anna.
    set parts [file split $outer]
    expr {[lrange [file split $inner] 0 [llength $parts]-1] eq $parts}
}

# HoldsHomeOrKit --
#	Tells whether deleting the directory dir, a path as PhysicalPath
#	gives it, would delete the user's home directory or the kit that
#	setup runs in: whether dir is one of them or lies above one, by its
#	path or by its identity.  Returns 1 when it would, else 0.
proc HoldsHomeOrKit {dir} {
    if {[catch {KeptPaths home} paths]} {
	return 1
    }
    foreach path $paths {
	if {[PathHolds $dir $path] || [IdentityHolds $dir $path]} {
	    return 1
	}
    }
    return 0
}

# HoldsItems --
#	Tells whether deleting the directory dir, a path as PhysicalPath
#	gives it, would delete an item that installation lists or what a
#	link among them leads to: whether one of them lies in dir or dir in
#	one, by path or by identity.  (The plug-in lies in the kit itself,
#	which HoldsHomeOrKit covers.)  Returns 1 when it would, else 0.
proc HoldsItems {dir} {
    if {[catch {KeptPaths items} paths]} {
	return 1
    }
    foreach path $paths {
	if {[PathHolds $dir $path] || [PathHolds $path $dir]
		|| [IdentityHolds $dir $path] || [IdentityHolds $path $dir]} {
	    return 1
	}
    }
    return 0
}

# KeptPaths --
#	Returns the paths, as PhysicalPath gives them, of what an overwrite
#	keeps: for the kind "home" the home directory and the kit (kit_dir);
#	for "items" every item that installation lists as it is copied, a
#	link as the link, and what such a link leads to; for "plugin" the
#	kit's sdr plug-in in the same way.  When linksVar is given, every
#	link resolved on the way to them is appended to the list in that
#	variable of the caller, as a path whose names before the link's own
#	are resolved.  What is not there at all (Absent) is left out.
#	Raises an error when one cannot be resolved otherwise: it might lie
#	in any directory, one that cannot be searched too.
proc KeptPaths {kind {linksVar {}}} {
    global kit_dir installation
    if {$linksVar ne ""} {
	upvar 1 $linksVar links
    }
    set names {}
    if {$kind eq "home"} {
	lappend names ~ 1 $kit_dir 1
    } elseif {$kind eq "plugin"} {
	set plugin ./sdr2.plugin.S22.whiteboard.udp.vesk.vesk
	lappend names $plugin 0 $plugin 1
    } else {
	foreach element $installation {
	    foreach item [lindex $element 1] {
		lappend names $item 0 $item 1
	    }
	}
    }
    set paths {}
    foreach {name follow} $names {
	if {[catch {PhysicalPath $name $follow links} path options]} {
	    if {![Absent $options]} {
		return -options $options $path
	    }
	} elseif {$path ni $paths} {
	    lappend paths $path
	}
    }
    return $paths
}

# Identity --
#	Returns the identity of the file path, its device and inode number,
#	as lstat gives them: two names of one directory that no link relates
#	(a bind mount) have the same.  Raises an error when it cannot be
#	read.
proc Identity {path} {
    file lstat $path st
    list $st(dev) $st(ino)
}

# Identities --
#	Returns the identities of the root directory, of each directory on
#	the way down from it to path, a path as PhysicalPath gives it, and
#	of path itself.  Raises an error when one cannot be read.
proc Identities {path} {
    set identities [list [Identity /]]
    set here {}
    foreach name [split $path /] {
	if {$name ne ""} {
	    append here /$name
	    lappend identities [Identity $here]
	}
    }
    return $identities
}

# IdentityHolds --
#	Tells whether the file outer is, by its identity, the file inner or
#	one of the directories on the way down to it; both are paths as
#	PhysicalPath gives them.  Returns 1 when it is, and when either
#	cannot be read, else 0.
proc IdentityHolds {outer inner} {
    if {[catch {expr {[Identity $outer] in [Identities $inner]}} holds]} {
	return 1
    }
    return $holds
}

# KeptIdentities --
#	Returns a dict that maps identities to what an overwrite keeps:
#	"home" for the home directory and the kit, "items" for the items and
#	the plug-in, as KeptPaths gives them, each with every link on the way
#	to it (deleted, it would leave the home directory, the kit or the
#	item unreachable by its name), and for every directory on the way
#	down to one of them; then the kit and its
#	relative items once more, read relative to the current directory
#	(KitIdentities).  Raises an error when one of them cannot be
#	resolved or read.
proc KeptIdentities {} {
    set kept {}
    foreach {kind keeps} {items items plugin items home home} {
	set links {}
	set paths [KeptPaths $kind links]
	foreach path [list {*}$links {*}$paths] {
	    foreach identity [Identities $path] {
		dict set kept $identity $keeps
	    }
	}
    }
    # The home directory and the kit stand before what is installed.
    dict for {identity keeps} [KitIdentities] {
	if {$keeps eq "home" || ![dict exists $kept $identity]} {
	    dict set kept $identity $keeps
	}
    }
    return $kept
}

# KitIdentities --
#	Returns a dict that maps to "home" the identities of the current
#	directory, the kit, and of every directory above it, and to "items"
#	those of each item that installation names relative to it, of the
#	directories on the way down to the item, and of what it leads to.
#	All are read by names relative to the current directory: where the
#	locale cannot decode the kit's path, Tcl's [pwd] and kit_dir name
#	other bytes, which KeptPaths finds nowhere.  An item that is not
#	there is left out.  Raises an error when one cannot be read
#	otherwise.
proc KitIdentities {} {
    global installation
    set kept {}
    set here .
    set identity [Identity $here]
    # ".." of the root directory is the root directory itself.
    while {![dict exists $kept $identity]} {
	dict set kept $identity home
	set here $here/..
	set identity [Identity $here]
    }
    foreach element $installation {
	foreach item [lindex $element 1] {
	    if {[file pathtype $item] ne "relative"} {
		continue
	    }
	    set name {}
	    foreach part [file split $item] {
		set name [file join $name $part]
		if {[catch {Identity ./$name} identity options]} {
		    if {![Absent $options]} {
			return -options $options $identity
		    }
		    break
		}
		if {![dict exists $kept $identity]} {
		    dict set kept $identity items
		}
	    }
	    if {![catch {file stat ./$item st}]
		    && ![dict exists $kept [list $st(dev) $st(ino)]]} {
		dict set kept [list $st(dev) $st(ino)] items
	    }
	}
    }
    return $kept
}

# Absent --
#	Tells whether the options of a failed PhysicalPath say that nothing
#	is there: no such file, or a "~" of no home directory or of no such
#	user.  Anything else that cannot be resolved might lie in the
#	directory being judged, in one of its directories that cannot be
#	searched too.  Returns 1 when nothing is there, else 0.
proc Absent {options} {
    set code [dict get $options -errorcode]
    expr {[lindex $code 1] eq "ENOENT" || [lrange $code 0 2] eq {TCL VALUE PATH}}
}

# CheckRTP --
#	Makes sure that the RTP participant defaults exist, asking for them
#	when they are not found.  Returns 1 when they were found or created,
#	0 when not.
proc CheckRTP {w} {
    # Logged first: the line stands in the log while the dialog asks.
    Info $w "\nChecking RTP default values ... "
    switch -- [CheckRTPdefaults] {
	0 {
	    Info $w "created.\n"
	    return 1
	}
	1 {
	    Info $w "found.\n"
	    return 1
	}
    }
    Info $w "failed.\n"
    return 0
}

# InstallPlugin --
#	Copies the sdr plug-in file of the kit into ~/.sdr/plugins, making
#	that directory when needed, for users who have sdr (a ~/.sdr
#	directory).  Returns 1 when the plug-in was copied, else 0.
proc InstallPlugin {w} {
    set plugin sdr2.plugin.S22.whiteboard.udp.vesk.vesk
    Info $w "\nINSTALLING SDR PLUGIN:\n"
    Info $w "Checking ~/.sdr directory ... "
    if {![file isdirectory ~/.sdr]} {
	Info $w "not installed.\n"
	return 0
    }
    Info $w "found.\n"
    Info $w "Checking ~/.sdr/plugins directory ..."
    if {[file isdirectory ~/.sdr/plugins]} {
	Info $w "found.\n"
    } else {
	Info $w "no.\n"
	Info $w "Creating ~/.sdr/plugins directory ... "
	# file mkdir succeeds on a dangling link and makes nothing.
	if {[catch {file mkdir ~/.sdr/plugins}]
		|| ![file isdirectory ~/.sdr/plugins]} {
	    Info $w "failed\n"
	    return 0
	}
	Info $w "ok\n"
    }
    Info $w "Copying sdr 2 plugin ... "
    # sdr is to find the plug-in itself, so a link in the kit is followed
    # to the file it leads to; a copy would keep the link, which leads
    # nowhere from ~/.sdr/plugins.  The kit's plug-in is named relative
    # to the current directory, which the kernel resolves: the text of
    # [pwd] is the directory's name as the locale decodes it, and names
    # another directory when the name's bytes are not in its character
    # set.
    if {[catch {ReplaceFile ./$plugin ~/.sdr/plugins/$plugin} reason]} {
	Info $w "failed (could not copy plugin file)\n"
	Info $w "\t$reason\n"
	return 0
    }
    Info $w "ok\n"
    return 1
}

# ReplaceFile --
#	Copies the regular file source, opened by its name and so through
#	any link, to the name target, replacing a file or a link that is
#	there: the bytes go to a new file beside target (NewFileBeside),
#	which takes source's permission bits and times and is renamed over
#	target only once it is whole, so that a failed copy leaves what was
#	at target as it was.  A directory at target, or a link to one, is
#	neither filled nor deleted.  Returns an empty result.  When the copy
#	fails, removes the new file and raises an error whose message tells
#	the user what could not be done and why, in the names source and
#	target as given: "cannot read SOURCE: REASON", "cannot write in
#	DIRECTORY: REASON", "cannot copy SOURCE into DIRECTORY: REASON" or
#	"cannot replace TARGET: REASON".
proc ReplaceFile {source target} {
    set dir [file dirname $target]
    if {[catch {file stat $source original} message options]} {
	return -options $options \
	    "cannot read $source: [FailureReason $options $message]"
    }
    # A FIFO would give no bytes and a directory none that can be read.
    if {$original(type) ne "file"} {
	return -code error "cannot read $source: not a regular file"
    }
    # A FIFO put at the name since it was judged does not block the open.
    if {[catch {open $source {RDONLY NONBLOCK}} in options]} {
	return -options $options \
	    "cannot read $source: [FailureReason $options $in]"
    }
    if {[catch {NewFileBeside $target} made options]} {
	close $in
	return -options $options \
	    "cannot write in $dir: [FailureReason $options $made]"
    }
    lassign $made temporary out
    set failed [catch {
	set doing "cannot copy $source into $dir"
	fconfigure $in -blocking 1 -translation binary
	fconfigure $out -translation binary
	fcopy $in $out
	close $out
	file attributes $temporary -permissions \
	    [format %#o [expr {$original(mode) & 07777}]]
	file atime $temporary $original(atime)
	file mtime $temporary $original(mtime)
	set doing "cannot replace $target"
	# Renamed onto a directory, or a link to one, the file would move
	# into it.
	if {[file isdirectory $target]} {
	    throw {POSIX EISDIR {is a directory}} \
		"cannot replace \"$target\": is a directory"
	}
	file rename -force -- $temporary $target
    } message options]
    close $in
    if {$failed} {
	# A failed close has closed the file already.
	catch {close $out}
	catch {file delete -- $temporary}
	return -options $options "$doing: [FailureReason $options $message]"
    }
    return
}

# NewFileBeside --
#	Makes a new, empty file that only the user may read and write in the
#	directory of target, under a name that begins with a dot, which sdr
#	takes for no plug-in should it be left behind: .NAME.PID for the
#	last name NAME of target, or, while that is taken, .NAME.PID.1,
#	.NAME.PID.2 and so on.  Whatever is at a taken name is left alone:
#	a run killed during its copy leaves its file, and the next run with
#	that process ID (as setup is in every container that starts it
#	first) must not fail on it; another setup with the same process ID,
#	in another process namespace, may be writing it now.  Returns the
#	file's name and its channel, open for writing.  Raises the error of
#	the first attempt that fails for another reason than a taken name.
proc NewFileBeside {target} {
    set base [file dirname $target]/.[file tail $target].[pid]
    set name $base
    # Each taken name is an entry of the directory: the search ends.
    set attempt 0
    while {[catch {open $name {WRONLY CREAT EXCL} 0600} out options]} {
	if {[lindex [dict get $options -errorcode] 1] ne "EEXIST"} {
	    return -options $options $out
	}
	set name $base.[incr attempt]
    }
    list $name $out
}

# FailureReason --
#	Returns why an operation failed, as the user is to read it, from
#	its error options and message: the system's reason for a failed
#	system call ("no space left on device"), else the message.
proc FailureReason {options message} {
    set code [dict get $options -errorcode]
    if {[lindex $code 0] eq "POSIX" && [llength $code] >= 3} {
	return [lindex $code 2]
    }
    return $message
}

# CheckGS --
#	Looks for ghostscript, which the vesk tool needs, without starting
#	it.  Returns 1 when a gs was found, else 0.
proc CheckGS {w} {
    Info $w "\nChecking for ghostscript (gs) in the PATH ... "
    if {[CheckPath gs]} {
	Info $w "available\n"
	return 1
    }
    Info $w "not found\n"
    return 0
}

# CheckResult --
#	Reports the outcome of the run in a message box.  After a successful
#	file copy the installation counts as completed: Install is disabled
#	and the report lists the other steps that failed and what the user
#	must set up.  Returns an empty result.
proc CheckResult {} {
    global result completed dest_dir b0
    if {!$result(files)} {
	set report "Installation failed! Could not succeed in copying  all\
	    installation files. Please check permissions and/or  path/file\
	    names and restart setup. See installation script  for details."
    } else {
	set report "Installation of the vesk has been successfully completed."
	if {!$result(rtp) || !$result(plugin) || !$result(gs)} {
	    append report "\n\nHowever, the following problem(s) occured:\n"
	    foreach {name line} {
		rtp "- RTP check failed\n"
		plugin "- SDR plugin not installed\n"
		gs "- ghostscript not in your PATH\n"
	    } {
		if {!$result($name)} {
		    append report $line
		}
	    }
	    append report "\nSee installation script for details."
	}
	append report "\n\nNOTICE: Prior to using the vesk you will need to"
	append report "\n1. set and export a VESK_HOME environment variable\
	    to $dest_dir"
	append report "\n2. append the vesk binary directory ${dest_dir}/bin\
	    to your PATH variable"
	$b0 configure -state disabled
	set completed 1
    }
    tk_messageBox -type ok -default ok -icon info -title "Setup ..." \
	-message $report
    return
}

# Info --
#	Appends text to the log w and shows it at once; only redraws are
#	processed, no user input.  Returns an empty result.
proc Info {w text} {
    $w insert end $text
    update idletasks
    $w see end
    return
}

# ---- Defaults, the kit's configuration and the window ---------------------

set completed 0
set dest_dir [glob ~/]/vesk
# The kit is the directory that setup starts in: every relative name of
# setup.ini and the plug-in is read from it, and it is never deleted.
set kit_dir [pwd]

# A missing or failing ./setup.ini stops the script here: the main window
# is then shown empty and can only be closed through the window manager.
# So does one that is no regular file, or larger than any kit's script:
# a FIFO would block the start, and a device could be read without end.
if {![file isfile ./setup.ini] || [file size ./setup.ini] > 16777216} {
    error "couldn't read file \"./setup.ini\": not a kit's script"
}
source ./setup.ini

set f0 [DialogContainer . -side top]
set f1 [DialogFoot .]
set c(0) [DialogContainer $f0 -side top]
set c(1) [DialogBody $f0 -side top]
set c(2) [DialogContainer $f0 -side top]
set c(3) [DialogContainer $f0 -side top]
DialogEntry $c(1) "Installation Path:" 15 dest_dir 35

set l0 [label $c(3).logo -bitmap logo -relief flat]
set l1 [label $c(3).text -text "version $version built by the vesk kit\
team,\nfree for every user of the vesk tool"]
set l2 [label $c(0).1 -justify center -text "Thank you for using the vesk.\
Please enter a destination\n  path for your installation. Setup will copy\
all shared\n files and binaries to this location. Click Install to start\n\
the  installation."]
set s0 [scrollbar $c(2).s -orient vertical -borderwidth 1 -width 10 \
    -command [list $c(2).t yview]]
set t0 [text $c(2).t -relief sunken -width 55 -height 14 -state normal \
    -yscrollcommand [list $c(2).s set]]
set b0 [DialogButton $f1 Install [list Install $t0]]
set b1 [DialogButton $f1 Exit Exit]

pack $l0 -side left
pack $l1 -side left
pack $l2 -side top
pack $t0 -side left -expand 1 -fill x
pack $s0 -side right -expand 1 -fill y

DialogActivate . $b0 NOP -nograb
