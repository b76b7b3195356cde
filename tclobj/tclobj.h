/*
 * tclobj.h --
 *
 *	The Tcl object layer: the interpreter singleton through which the
 *	program reaches its Tcl interpreter, the named objects that are Tcl
 *	commands, the factories behind the commands "new" and "delete", and
 *	scripts registered by start-up level with their loader.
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

    Tcl_Command create_command(const char *name, Tcl_CmdProc *proc,
                               ClientData data,
                               Tcl_CmdDeleteProc *delete_proc);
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

/*
 * TclObject --
 *
 *	A named object: the Tcl command of its name in the bound interpreter,
 *	whose invocations reach the virtual command().  Every live object
 *	stands on one process-wide list, newest first.  While no interpreter
 *	is bound an object is only named and listed; register_all() later
 *	makes every listed object a command.
 *
 *	The object owns its copies of name and class name.  Each Tcl command
 *	it gets is tracked, so that a command moved by Tcl's "rename" goes
 *	away with the object instead of reaching freed storage.
 */

class TclObject {
public:
    explicit TclObject(const char *name = nullptr);
    virtual ~TclObject();

    /* Virtual slots in this order: destructor, on_notify, command,
     * on_register. */
    virtual void on_notify();
    virtual int command(int argc, const char *argv[]);
    virtual void on_register();

    TclObject(const TclObject &) = delete;
    TclObject &operator=(const TclObject &) = delete;

    const char *name() const { return name_; }
    void set_name(const char *name);
    void set_class(const char *class_name);

    /* Walks of the list of live objects, newest first. */
    static TclObject *first();
    TclObject *next() const { return next_; }

    static void register_all();
    static void notify_all();
    static TclObject *lookup(const char *name);

    /* True for an object that a factory made on the heap for "new". */
    bool made_by_factory() const { return made_by_factory_; }

private:
    struct CommandLink;
    friend class Matcher;

    /* The command procedure and the delete procedure of every object
     * command; their client data is the command's link, not the object. */
    static int dispatch(ClientData data, Tcl_Interp *interp, int argc,
                        const char *argv[]);
    static void forget_command(ClientData data);
    bool create_own_command();
    bool delete_own_command();

    char *name_;
    char *class_name_;
    TclObject *next_;
    CommandLink *commands_;
    bool made_by_factory_;
};

/*
 * Matcher --
 *
 *	A factory of named objects for one class name, kept by pointer.
 *	Factories put themselves at the front of a process-wide list and
 *	stay there; "new" asks them, newest first, by class name without
 *	regard to letter case.
 */

class Matcher {
public:
    /* Largest class name, with its NUL, that lookup forms from class
     * name and argument. */
    static constexpr int class_name_size = 80;

    explicit Matcher(const char *class_name);

    /* Returns a new object allocated on the heap with plain new, or null
     * to decline.  The argument is null when "new" was given none. */
    virtual TclObject *match(const char *argument) = 0;

    static TclObject *lookup(const char *class_name, const char *argument);

private:
    Matcher *next_;
    const char *class_name_;
};

/* The object behind the command "new": new class ?arg? */
class CreateCommand : public TclObject {
public:
    CreateCommand();
    ~CreateCommand() override;
    int command(int argc, const char *argv[]) override;
};

/* The object behind the command "delete": delete name */
class DeleteCommand : public TclObject {
public:
    DeleteCommand();
    ~DeleteCommand() override;
    int command(int argc, const char *argv[]) override;
};

/*
 * EmbeddedScript --
 *
 *	A read-only script with a start-up level, registered by constructing
 *	the record.  Records stay listed, newest first, for the rest of the
 *	process.  The text is kept by pointer.
 */

class EmbeddedScript {
public:
    EmbeddedScript(int level, const char *text);

    static bool load(int level);
    static void load_all();

private:
    const char *text_;
    int level_;
    EmbeddedScript *next_;
};

#endif
