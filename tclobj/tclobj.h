/*
 * tclobj.h --
 *
 *	The Tcl object layer: the interpreter singleton through which the
 *	program reaches its Tcl interpreter, and the named objects that are
 *	Tcl commands.
 */

#ifndef TCLOBJ_TCLOBJ_H
#define TCLOBJ_TCLOBJ_H

#include <tcl.h>
#include <tk.h>

/*
 * Tcl --
 *
 *	The one interpreter of the program, its Tk main window, the name under
 *	which the program reports, and a scratch buffer used as a stack for
 *	short-lived texts: copies of scripts being evaluated, option names and
 *	the error texts of command procedures.  Only eval_const and eval move
 *	the buffer pointer, and each puts it back before it returns.
 */

class Tcl {
public:
    static constexpr int scratch_size = 8192;

    /* Largest number of bytes that eval may have in use, its own command
     * included, before it gives up. */
    static constexpr int eval_limit = 1024;

    constexpr Tcl()
        : interp_(nullptr), main_window_(nullptr), buffer_ptr_(scratch_),
          application_(nullptr), scratch_{} {}

    static Tcl &instance();
    static void init(const char *application);
    static void init(Tcl_Interp *interp, const char *application);

    void eval_const(const char *script);
    void eval_global(char *script);
    void eval();
    [[noreturn]] void fatal(const char *text);

    void add_user_option(const char *name, const char *value);
    void add_startup_option(const char *name, const char *value);
    const char *read_option(const char *name);

    void set_main_window(Tk_Window window) { main_window_ = window; }
    Tcl_Interp *interp() const { return interp_; }
    const char *result() const;
    const char *application() const { return application_; }
    char *buffer() { return buffer_ptr_; }
    int bytes_in_use() const { return int(buffer_ptr_ - scratch_); }
    int bytes_free() const { return scratch_size - bytes_in_use(); }

    void create_command(const char *name, Tcl_CmdProc *proc,
                        ClientData data, Tcl_CmdDeleteProc *delete_proc);
    void delete_command(const char *name);
    void set_result(const char *text);
    bool unbound() const { return interp_ == nullptr; }

private:
    void add_option(const char *name, const char *value, int priority);
    char *hold(int length);

    Tcl_Interp *interp_;
    Tk_Window main_window_;
    char *buffer_ptr_;
    const char *application_;
    char scratch_[scratch_size];
};

#endif
