/*
 * setup.cpp --
 *
 *	Start-up of the kit installer.  The program prepares a Tcl
 *	interpreter with Tk from the library scripts that it carries as
 *	text, so that no Tcl or Tk library directory is read, registers the
 *	logo bitmap, sets the kit's version and the encoding in which typed
 *	text must be writable, evaluates the installer script and then runs
 *	Tk's event loop until the installer window is gone.  Everything the
 *	user sees is done by the installer script.
 *
 *	The Tcl and Tk libraries are release 8.6.  Where 8.6 needs a step of
 *	its own to start up without its library directories, that step is
 *	marked below.
 */

#include "tclobj.h"
#include "carried_scripts.h"
#include "codeset.h"
#include "deletetree.h"
#include "readable.h"

#include <cstdio>

#include "logo.xbm"

static const char application_name[] = "setup";

/*
 * Without Tcl_Init, 8.6 leaves tcl_library unset, and init.tcl uses it
 * right away.  Tcl's compiled-in script directory is known without
 * reading anything from disk.
 */
static const char preset_tcl_library[] =
    "set tcl_library [::tcl::pkgconfig get scriptdir,runtime]";

/* While Tk starts up and its scripts are evaluated, source reads nothing. */
static const char silence_source[] =
    "rename source __source__; proc source {args} {}";
static const char restore_source[] =
    "rename source {}; rename __source__ source";

/*
 * Tk_Init runs tkInit when that command exists, and otherwise defines
 * one that searches the disk through a procedure of a script that is not
 * carried.  This one tries tk.tcl in $env(TK_LIBRARY), when set, and then
 * in the directory of the tk.tcl that the build embedded, and stops at
 * the first source that succeeds; with source silenced that is the first
 * candidate, which tk_library keeps naming.
 */
static const char define_tk_init[] =
    "proc tkInit {} {\n"
    "    global tk_library env\n"
    "    rename tkInit {}\n"
    "    set dirs {}\n"
    "    if {[info exists env(TK_LIBRARY)]} {\n"
    "        lappend dirs $env(TK_LIBRARY)\n"
    "    }\n"
    "    lappend dirs {" TK_DEFAULT_LIBRARY "}\n"
    "    foreach dir $dirs {\n"
    "        set tk_library $dir\n"
    "        if {![catch {uplevel #0 [list source [file join $dir tk.tcl]]}]} {\n"
    "            return\n"
    "        }\n"
    "    }\n"
    "    error \"can't find a usable tk.tcl in: $dirs\"\n"
    "}\n";

/*
 * Tcl 8.6 has no tkerror, the name under which the object layer reports
 * a failing script.  It must reach the background-error dialog.  8.6's
 * bgerror first hands each error to tkerror itself, so a plain second
 * name for bgerror would have the two call each other a few hundred
 * times before the dialog appears; this tkerror declines when bgerror
 * is its caller, which makes bgerror show its dialog at once.
 */
static const char define_tkerror[] =
    "proc tkerror {message} {\n"
    "    if {[info level] > 1 && ![catch {\n"
    "        namespace origin [lindex [info level -1] 0]\n"
    "    } caller] && $caller eq {::tk::dialog::error::bgerror}} {\n"
    "        return -code error {tkerror: no handler of its own}\n"
    "    }\n"
    "    uplevel #0 [list bgerror $message]\n"
    "}\n";

static const char iconify_main_window[] = "wm iconify .";
static const char set_version[] = "set version 1.8.3\n";
static const char deiconify_main_window[] = "wm deiconify .";

/*
 * The carried Tk scripts in the order of evaluation.  The scripts that
 * 8.6 adds to the set go where Tk would have read them: icons.tcl right
 * after tk.tcl, which sources it before the class bindings; the themed
 * widget library where tk.tcl ends by sourcing ttk.tcl, with the files
 * in the order ttk.tcl sources them; tkerror as soon as bgerror exists;
 * and the megawidget and icon list classes, which only the file dialog
 * uses, just before it.
 */
static const char *const tk_scripts[] = {
    tk_tk_script,
    tk_icons_script,
    tk_button_script,
    tk_dialog_script,
    tk_entry_script,
    tk_focus_script,
    tk_listbox_script,
    tk_menu_script,
    tk_optMenu_script,
    tk_palette_script,
    tk_scale_script,
    tk_scrlbar_script,
    tk_tearoff_script,
    tk_text_script,
    ttk_ttk_script,
    ttk_fonts_script,
    ttk_cursors_script,
    ttk_utils_script,
    ttk_button_script,
    ttk_menubutton_script,
    ttk_scrollbar_script,
    ttk_scale_script,
    ttk_progress_script,
    ttk_notebook_script,
    ttk_panedwindow_script,
    ttk_entry_script,
    ttk_combobox_script,
    ttk_spinbox_script,
    ttk_treeview_script,
    ttk_sizegrip_script,
    ttk_defaults_script,
    ttk_classicTheme_script,
    ttk_altTheme_script,
    ttk_clamTheme_script,
    tk_bgerror_script,
    define_tkerror,
    tk_comdlg_script,
    tk_msgbox_script,
    tk_megawidget_script,
    tk_iconlist_script,
    tk_tkfbox_script,
};

/*
 *----------------------------------------------------------------------
 *
 * main --
 *
 *	Start the installer.  Every script goes through the interpreter
 *	singleton, which reports a failure through tkerror, and start-up
 *	goes on whatever the outcome.  Of the command line only the
 *	program's own name is read, which Tcl is given to find the program:
 *	the arguments are ignored, and Tk takes its display from DISPLAY.
 *
 *	Returns 0 once no main window is left; ends the process with status
 *	1 when Tk has no main window after start-up.
 *
 *----------------------------------------------------------------------
 */

int
main(int, char **argv)
{
    /*
     * As in tclsh: Tcl takes its system encoding from the locale, so that
     * typed text reaches file names and files in the user's encoding.
     * This must come before the interpreter is made, and reads no library
     * file for the encodings that Tcl has built in (UTF-8, ISO 8859-1).
     * Where Tcl took another character set than the locale's, typed text
     * is held to what both write alike.
     */
    Tcl_FindExecutable(argv[0]);
    const char *typed_encoding = MatchSystemEncoding();
    Tcl::init(application_name);
    Tcl &tcl = Tcl::instance();
    Tcl_SetVar2(tcl.interp(), "typed_encoding", nullptr, typed_encoding,
                TCL_GLOBAL_ONLY);

    tcl.eval_const(preset_tcl_library);
    tcl.eval_const(tcl_init_script);
    tcl.eval_const(silence_source);
    tcl.eval_const(define_tk_init);
    if (Tk_Init(tcl.interp()) == TCL_ERROR)
        fprintf(stderr, "Tk_Init failed: %s\n", tcl.result());
    for (const char *script : tk_scripts)
        tcl.eval_const(script);
    tcl.eval_const(restore_source);
    tcl.eval_const(iconify_main_window);

    /* Tk keeps pointing at the bits, which are static for that reason. */
    Tk_DefineBitmap(tcl.interp(), Tk_GetUid("logo"), logo_bits,
                    logo_width, logo_height);
    /* The installer script deletes an old installation through it. */
    if (Deletetree_Init(tcl.interp()) != TCL_OK)
        fprintf(stderr, "Deletetree_Init failed: %s\n", tcl.result());
    /* It checks that the kit can be copied before an old installation goes. */
    Readabletree_Init(tcl.interp());
    tcl.eval_const(set_version);
    tcl.eval_const(installer_script);

    Tk_Window main_window = Tk_MainWindow(tcl.interp());
    if (main_window == nullptr) {
        fprintf(stderr, "%s\n", tcl.result());
        return 1;
    }
    tcl.set_main_window(main_window);
    tcl.eval_const(deiconify_main_window);
    Tk_MainLoop();
    return 0;
}
