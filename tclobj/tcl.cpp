/*
 * tcl.cpp --
 *
 *	The interpreter singleton: binding, evaluation through the scratch
 *	buffer with the tkerror failure report, and X resource options.
 */

#include "tclobj.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/*
 *----------------------------------------------------------------------
 *
 * Tcl::init --
 *
 *	Create a new interpreter and bind it to the singleton under the
 *	given application name, which is kept by pointer, not copied.
 *
 *----------------------------------------------------------------------
 */

void
Tcl::init(const char *application)
{
    init(Tcl_CreateInterp(), application);
}

/*
 *----------------------------------------------------------------------
 *
 * Tcl::init --
 *
 *	Bind an existing interpreter to the singleton.  A later call
 *	replaces both; the earlier interpreter is left alone.
 *
 *----------------------------------------------------------------------
 */

void
Tcl::init(Tcl_Interp *interp, const char *application)
{
    Tcl &tcl = instance();
    tcl.interp_ = interp;
    tcl.application_ = application;
}

/*
 *----------------------------------------------------------------------
 *
 * Tcl::eval_const --
 *
 *	Evaluate a read-only script at global level.  Tcl wants writable
 *	text, so the script is copied: onto the scratch stack when it fits
 *	with a byte to spare, else into a heap block.  The outcome is not
 *	returned; a failure is reported through tkerror.
 *
 *----------------------------------------------------------------------
 */

void
Tcl::eval_const(const char *script)
{
    size_t length = strlen(script);

    if (length + 1 < size_t(bytes_free())) {
        char *held = buffer_ptr_;
        buffer_ptr_ = held + length + 1;
        memcpy(held, script, length + 1);
        eval_global(held);
        buffer_ptr_ = held;
        return;
    }

    char *copy = new char[length + 2];
    memcpy(copy, script, length + 1);
    eval_global(copy);
    delete[] copy;
}

/*
 *----------------------------------------------------------------------
 *
 * Tcl::eval_global --
 *
 *	Evaluate a writable script at global level.  Any completion code
 *	other than TCL_OK is a failure and is reported by evaluating
 *	tkerror "<application>: <script text>"; the report's own outcome is
 *	ignored.  The script is still held while the report runs.
 *
 *----------------------------------------------------------------------
 */

void
Tcl::eval_global(char *script)
{
    if (Tcl_GlobalEval(interp_, script) == TCL_OK)
        return;

    size_t size = strlen(application_) + strlen(script) + 80;
    char *report = new char[size];
    snprintf(report, size, "tkerror \"%s: %s\"", application_, script);
    Tcl_GlobalEval(interp_, report);
    delete[] report;
}

/*
 *----------------------------------------------------------------------
 *
 * Tcl::eval --
 *
 *	Evaluate the command that the caller wrote at the buffer pointer.
 *	The command is held on the stack while it runs.  When the stack
 *	would then hold eval_limit bytes or more the process aborts: such a
 *	command was written without regard to the room it had.
 *
 *----------------------------------------------------------------------
 */

void
Tcl::eval()
{
    char *held = buffer_ptr_;
    size_t length = strlen(held);

    buffer_ptr_ = held + length + 1;
    if (bytes_in_use() >= eval_limit) {
        fputs("bailing in Tcl::eval\n", stderr);
        abort();
    }
    eval_global(held);
    buffer_ptr_ = held;
}

/*
 *----------------------------------------------------------------------
 *
 * Tcl::fatal --
 *
 *	Report a fatal error with the interpreter's result and end the
 *	process with status 1.
 *
 *----------------------------------------------------------------------
 */

void
Tcl::fatal(const char *text)
{
    fprintf(stderr, "%s: \"%s\": %s\n", application_, text, result());
    exit(1);
}

/*
 *----------------------------------------------------------------------
 *
 * Tcl::hold --
 *
 *	Return room for a text of the given length and its NUL: at the
 *	buffer pointer when it fits in the free part of the scratch buffer,
 *	else a heap block that the caller frees with release.  The buffer
 *	pointer does not move.
 *
 *----------------------------------------------------------------------
 */

char *
Tcl::hold(int length)
{
    if (length + 1 <= bytes_free())
        return buffer_ptr_;
    return new char[length + 1];
}

static void
release(Tcl &tcl, char *text)
{
    if (text != tcl.buffer())
        delete[] text;
}

/*
 *----------------------------------------------------------------------
 *
 * Tcl::add_option --
 *
 *	Add the option entry "<Application>.<name>" with the given value
 *	and priority to Tk's option database of the main window.
 *
 *----------------------------------------------------------------------
 */

void
Tcl::add_option(const char *name, const char *value, int priority)
{
    int length = int(strlen(application_) + 1 + strlen(name));
    char *entry = hold(length);

    entry[0] = char(toupper((unsigned char) application_[0]));
    snprintf(entry + 1, size_t(length), "%s.%s", application_ + 1, name);
    Tk_AddOption(main_window_, entry, value, priority);
    release(*this, entry);
}

/* One above Tk's "userDefault" level. */
void
Tcl::add_user_option(const char *name, const char *value)
{
    add_option(name, value, 61);
}

/* One above Tk's "startupFile" level. */
void
Tcl::add_startup_option(const char *name, const char *value)
{
    add_option(name, value, 41);
}

/*
 *----------------------------------------------------------------------
 *
 * Tcl::read_option --
 *
 *	Look up an option of the main window under the capitalised
 *	application name as class.  Returns the value, or null when the
 *	entry is missing or empty.
 *
 *----------------------------------------------------------------------
 */

const char *
Tcl::read_option(const char *name)
{
    int length = int(strlen(application_));
    char *class_name = hold(length);

    memcpy(class_name, application_, size_t(length) + 1);
    class_name[0] = char(toupper((unsigned char) class_name[0]));
    const char *value = Tk_GetOption(main_window_, name, class_name);
    release(*this, class_name);
    if (value == nullptr || value[0] == '\0')
        return nullptr;
    return value;
}

const char *
Tcl::result() const
{
    return Tcl_GetStringResult(interp_);
}

/*
 * Returns the command's token, which the named objects keep so that they
 * can delete a command that "rename" moved away from their name.
 */
Tcl_Command
Tcl::create_command(const char *name, Tcl_CmdProc *proc, ClientData data,
                    Tcl_CmdDeleteProc *delete_proc)
{
    return Tcl_CreateCommand(interp_, name, proc, data, delete_proc);
}

void
Tcl::delete_command(const char *name)
{
    Tcl_DeleteCommand(interp_, name);
}

/*
 * The text is not copied: it must stay unchanged until Tcl next resets
 * the result.
 */
void
Tcl::set_result(const char *text)
{
    Tcl_SetResult(interp_, const_cast<char *>(text), TCL_STATIC);
}
