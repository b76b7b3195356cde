/*
 * tclobject.cpp --
 *
 *	Named objects: each is the Tcl command of its name while an
 *	interpreter is bound, and all live objects stand on one list.
 */

#include "tclobj.h"
#include "bounded_text.h"

#include <cstdio>
#include <cstring>

/* Zero-initialised, so valid before any static constructor runs. */
static TclObject *tcl_object_list;
static int tcl_object_counter;

/*
 * One Tcl command of an object.  It is the command's client data, so a
 * command reaches its object only through a link that the object can
 * withdraw; the command's delete procedure frees the link.  The
 * interpreter is kept because a later Tcl::init may bind another one.
 */
struct TclObject::CommandLink {
    TclObject *object;          /* null once the object has gone */
    Tcl_Interp *interp;
    Tcl_Command token;
    CommandLink *next;
};

/*
 * A watch on one object across a call that may run Tcl scripts which
 * destroy it: the delete traces of a command that is deleted or
 * replaced.  The destructor of a watched object clears `object` and
 * leaves the object's successor on the list in `successor` (and moves
 * that on should the successor go as well), so that the watcher neither
 * touches freed storage nor loses its place in a walk of the list.
 * Watches nest, innermost first.
 */
namespace {
struct ObjectWatch {
    explicit ObjectWatch(TclObject *watched);
    ~ObjectWatch();
    TclObject *next() const;

    TclObject *object;          /* null once the object has gone */
    TclObject *successor;
    ObjectWatch *outer;
};
}  // namespace

static ObjectWatch *object_watches;

/* Starts watching the object, inside any watches already kept. */
ObjectWatch::ObjectWatch(TclObject *watched)
    : object(watched), successor(nullptr), outer(object_watches)
{
    object_watches = this;
}

/* Ends the watch; watches end in the reverse order of their start. */
ObjectWatch::~ObjectWatch()
{
    object_watches = outer;
}

/* Returns the object that follows the watched one on the list now. */
TclObject *
ObjectWatch::next() const
{
    return object != nullptr ? object->next() : successor;
}

/*
 * A command that create_own_command is replacing, known by its full
 * name while Tcl deletes it.  Should a delete trace of it register an
 * object under that name, Tcl throws the new command away once the
 * deletion is done, without calling its delete procedure, and the new
 * command's link would be left with a freed token.  create_own_command
 * deletes such a command at once instead.  Replacements nest, innermost
 * first; one that replaces nothing has an empty name.
 */
namespace {
struct Replacement {
    Replacement(Tcl_Interp *interp, Tcl_Command replaced);
    ~Replacement();

    Tcl_Interp *interp;
    Tcl_Obj *full_name;
    Replacement *outer;
};
}  // namespace

static Replacement *replacements;

/* Records the replacement of the command, if any, inside those under way. */
Replacement::Replacement(Tcl_Interp *replacing_in, Tcl_Command replaced)
    : interp(replacing_in), full_name(Tcl_NewObj()), outer(replacements)
{
    Tcl_IncrRefCount(full_name);
    if (replaced != nullptr)
        Tcl_GetCommandFullName(interp, replaced, full_name);
    replacements = this;
}

/* Ends the record; replacements end in the reverse order of their start. */
Replacement::~Replacement()
{
    replacements = outer;
    Tcl_DecrRefCount(full_name);
}

/*
 * Returns the command that Tcl_CreateCommand would replace when asked
 * for the name, or null: it puts a name without "::" in the global
 * namespace and any other relative to the current one, never looking
 * along a namespace path.
 */
static Tcl_Command
command_in_place(Tcl_Interp *interp, const char *name)
{
    int flags = TCL_NAMESPACE_ONLY;

    if (strstr(name, "::") == nullptr)
        flags |= TCL_GLOBAL_ONLY;
    return Tcl_FindCommand(interp, name, nullptr, flags);
}

/* True when the command stands where a replacement under way will put
 * another, so that Tcl will throw it away. */
static bool
stands_in_a_replacement(Tcl_Interp *interp, Tcl_Command token)
{
    if (replacements == nullptr)
        return false;

    Tcl_Obj *full_name = Tcl_NewObj();
    bool found = false;

    Tcl_IncrRefCount(full_name);
    Tcl_GetCommandFullName(interp, token, full_name);
    for (Replacement *r = replacements; r != nullptr && !found;
         r = r->outer) {
        found = r->interp == interp &&
                strcmp(Tcl_GetString(r->full_name),
                       Tcl_GetString(full_name)) == 0;
    }
    Tcl_DecrRefCount(full_name);
    return found;
}

/* Returns a heap copy of the text, to be freed with delete[]. */
static char *
copy_text(const char *text)
{
    size_t size = strlen(text) + 1;
    char *copy = new char[size];
    memcpy(copy, text, size);
    return copy;
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::TclObject --
 *
 *	Name the object, generating "_o<counter>" when no name is given,
 *	make it a command while an interpreter is bound, and put it at the
 *	front of the list.  The on_register that runs here is always this
 *	class's own, since a subclass is not yet constructed.
 *
 *----------------------------------------------------------------------
 */

TclObject::TclObject(const char *name)
    : name_(nullptr), class_name_(nullptr), next_(nullptr),
      commands_(nullptr), made_by_factory_(false)
{
    char generated[32];

    if (name == nullptr) {
        snprintf(generated, sizeof generated, "_o%d", tcl_object_counter);
        tcl_object_counter++;
        name = generated;
    }
    set_name(name);
    next_ = tcl_object_list;
    tcl_object_list = this;
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::~TclObject --
 *
 *	Leave the list and tell the watches on the object; then, while
 *	bound, delete the command of the object's name and every other
 *	command that still leads to the object (one that "rename" moved);
 *	last release the copies.
 *
 *----------------------------------------------------------------------
 */

TclObject::~TclObject()
{
    Tcl &tcl = Tcl::instance();

    /*
     * The object leaves the list before its commands go, since their
     * delete traces run scripts: a "delete" of its name there must not
     * find it and destroy it a second time.
     */
    TclObject **p = &tcl_object_list;
    while (*p != this)
        p = &(*p)->next_;
    *p = next_;

    for (ObjectWatch *watch = object_watches; watch != nullptr;
         watch = watch->outer) {
        if (watch->object == this) {
            watch->object = nullptr;
            watch->successor = next_;
        } else if (watch->object == nullptr && watch->successor == this) {
            watch->successor = next_;
        }
    }

    if (!tcl.unbound())
        tcl.delete_command(name_);

    /*
     * The link is withdrawn before the command is deleted: should Tcl be
     * deleting that command already (a delete trace that destroys the
     * object), its delete procedure comes later and finds no object.
     */
    while (CommandLink *link = commands_) {
        commands_ = link->next;
        link->object = nullptr;
        /*
         * A link without a token is that of the command which
         * create_own_command is creating right now: a delete trace of
         * the command it replaces got here.  That call deletes the new
         * command, and with it the link, once Tcl has made it.
         */
        if (link->token != nullptr)
            Tcl_DeleteCommandFromToken(link->interp, link->token);
    }

    delete[] class_name_;
    delete[] name_;
}

/* The hooks do nothing unless a subclass gives them work. */
void
TclObject::on_notify()
{
}

void
TclObject::on_register()
{
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::create_own_command --
 *
 *	Create the Tcl command of the object's name in the bound
 *	interpreter, replacing any command of that name, and track it.
 *	Returns false when no command is left for the object: a delete
 *	trace of the replaced command destroyed it meanwhile (the caller
 *	must not touch it then), or this call runs in a delete trace of a
 *	command of the same name that an outer call is replacing, whose
 *	command takes the place.
 *
 *----------------------------------------------------------------------
 */

bool
TclObject::create_own_command()
{
    Tcl &tcl = Tcl::instance();
    Tcl_Interp *interp = tcl.interp();

    CommandLink *link = new CommandLink{this, interp, nullptr, commands_};

    /*
     * Tcl reads the name again once it has deleted the command that it
     * replaces, and a delete trace of that command may have destroyed
     * the object and its name by then: Tcl reads a copy.
     */
    char *name = copy_text(name_);
    commands_ = link;
    Tcl_Command token;
    {
        Replacement replacing(interp, command_in_place(interp, name));
        token = tcl.create_command(name, dispatch, link, forget_command);
    }
    delete[] name;
    if (link->object == nullptr) {
        /*
         * The destructor has withdrawn the link.  Tcl refuses a name
         * only before it deletes anything, so the command exists: it
         * would answer for nothing, and deleting it frees the link.
         */
        Tcl_DeleteCommandFromToken(interp, token);
        return false;
    }
    link->token = token;
    if (token == nullptr) {
        /* Tcl refused the name; there is no command to track. */
        commands_ = link->next;
        delete link;
    } else if (stands_in_a_replacement(interp, token)) {
        /*
         * A delete trace of a command that an outer call is replacing
         * registered the object under that command's name.  The outer
         * call's command takes the place, and this one goes now, with
         * its link, rather than behind the link's back.
         */
        Tcl_DeleteCommandFromToken(interp, token);
        return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::delete_own_command --
 *
 *	Delete the Tcl command of the object's name in the bound
 *	interpreter.  Returns false when a delete trace of that command
 *	destroyed the object; the caller must not touch it then.
 *
 *----------------------------------------------------------------------
 */

bool
TclObject::delete_own_command()
{
    ObjectWatch watch(this);

    Tcl::instance().delete_command(name_);
    return watch.object != nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::forget_command --
 *
 *	The delete procedure of every object command: Tcl deleted the
 *	command (by "rename" to "", by replacing it, or on our request), so
 *	its link leaves the object and is freed.  The object stays alive and
 *	listed.
 *
 *----------------------------------------------------------------------
 */

void
TclObject::forget_command(ClientData data)
{
    CommandLink *link = static_cast<CommandLink *>(data);

    if (link->object != nullptr) {
        CommandLink **p = &link->object->commands_;
        while (*p != link)
            p = &(*p)->next;
        *p = link->next;
    }
    delete link;
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::set_name --
 *
 *	Give the object a new name.  While bound, the command of the old
 *	name is deleted and one of the new name created, and on_register
 *	runs.  The copy is made first, so the new name may be the old one.
 *	A delete trace of either command may destroy the object; set_name
 *	then stops at once, and the caller must not touch the object.  Run
 *	from a delete trace of a command of the new name that an outer call
 *	is replacing, it leaves the place to that call's command and runs
 *	no hook.
 *
 *----------------------------------------------------------------------
 */

void
TclObject::set_name(const char *name)
{
    Tcl &tcl = Tcl::instance();
    char *copy = copy_text(name);

    if (name_ != nullptr) {
        if (!tcl.unbound() && !delete_own_command()) {
            delete[] copy;
            return;
        }
        delete[] name_;
    }
    name_ = copy;
    if (!tcl.unbound() && create_own_command())
        on_register();
}

/* Replaces the class name; the object's command is not touched. */
void
TclObject::set_class(const char *class_name)
{
    char *copy = copy_text(class_name);

    delete[] class_name_;
    class_name_ = copy;
}

/* Returns the newest live object, or null. */
TclObject *
TclObject::first()
{
    return tcl_object_list;
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::register_all --
 *
 *	Make every listed object, newest first, the command of its name and
 *	run its on_register.  The next link is read after the hook, which may
 *	construct objects (they go to the front, out of this walk's reach).
 *	An object that a delete trace destroyed while its command was made
 *	anew gets no hook, and the walk goes on with its successor; nor does
 *	one whose name an outer call is giving another command.
 *	Called only while an interpreter is bound.
 *
 *----------------------------------------------------------------------
 */

void
TclObject::register_all()
{
    TclObject *object = tcl_object_list;

    while (object != nullptr) {
        ObjectWatch watch(object);
        if (object->create_own_command())
            object->on_register();
        object = watch.next();
    }
}

/* Runs on_notify on every listed object, newest first. */
void
TclObject::notify_all()
{
    TclObject *object = tcl_object_list;

    while (object != nullptr) {
        object->on_notify();
        object = object->next_;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::lookup --
 *
 *	Returns the newest listed object whose name equals the text exactly,
 *	or null.
 *
 *----------------------------------------------------------------------
 */

TclObject *
TclObject::lookup(const char *name)
{
    for (TclObject *object = tcl_object_list; object != nullptr;
         object = object->next_) {
        if (strcmp(object->name_, name) == 0)
            return object;
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::dispatch --
 *
 *	The command procedure of every object: pass the words to the
 *	object's command().  The interpreter is not passed on; commands
 *	reach it through the singleton.  A command whose object is being
 *	destroyed answers with an error instead.
 *
 *----------------------------------------------------------------------
 */

int
TclObject::dispatch(ClientData data, Tcl_Interp *, int argc,
                    const char *argv[])
{
    CommandLink *link = static_cast<CommandLink *>(data);

    if (link->object == nullptr) {
        Tcl::instance().set_result("object has been deleted");
        return TCL_ERROR;
    }
    return link->object->command(argc, argv);
}

/*
 *----------------------------------------------------------------------
 *
 * TclObject::command --
 *
 *	The body of an object without methods: always fails, with
 *	"<application>: <word>: requires additional args" or
 *	"... no such method (<first argument>)" built at the buffer pointer.
 *	A command word starting with "_o" names the object by its class as
 *	"\"<class>\" (<word>)" when it has one.  The buffer pointer does not
 *	move; a message longer than the free part is cut to fit.
 *
 *----------------------------------------------------------------------
 */

int
TclObject::command(int argc, const char *argv[])
{
    Tcl &tcl = Tcl::instance();
    char *message = tcl.buffer();
    BoundedText text(message, size_t(tcl.bytes_free()));

    text.append("%s: ", tcl.application());
    if (strncmp(argv[0], "_o", 2) == 0 && class_name_ != nullptr)
        text.append("\"%s\" (%s): ", class_name_, argv[0]);
    else
        text.append("%s: ", argv[0]);
    if (argc < 2)
        text.append("requires additional args");
    else
        text.append("no such method (%s)", argv[1]);

    tcl.set_result(message);
    return TCL_ERROR;
}
