/*
 * commands.cpp --
 *
 *	Factories of named objects by class name, and the commands "new"
 *	and "delete" that create and destroy such objects from Tcl.
 */

#include "tclobj.h"
#include "bounded_text.h"

#include <strings.h>

/* Zero-initialised, so valid before any static constructor runs. */
static Matcher *matcher_list;

/* Lists the factory, newest first; the class name is kept by pointer. */
Matcher::Matcher(const char *class_name)
    : next_(matcher_list), class_name_(class_name)
{
    matcher_list = this;
}

/*
 *----------------------------------------------------------------------
 *
 * Matcher::lookup --
 *
 *	Ask the factories of the class name (letter case aside), newest
 *	first, to create an object; an older factory gets its turn when a
 *	newer one declines.  The object's class name is the caller's text,
 *	followed by "/<argument>" when an argument is given; that form is
 *	cut to fit the class-name buffer.  Returns the object, or null when
 *	every factory declined or none exists.
 *
 *----------------------------------------------------------------------
 */

TclObject *
Matcher::lookup(const char *class_name, const char *argument)
{
    for (Matcher *factory = matcher_list; factory != nullptr;
         factory = factory->next_) {
        if (strcasecmp(factory->class_name_, class_name) != 0)
            continue;

        TclObject *object = factory->match(argument);
        if (object == nullptr)
            continue;

        object->made_by_factory_ = true;
        if (argument == nullptr) {
            object->set_class(class_name);
        } else {
            char full_name[class_name_size];
            BoundedText text(full_name, sizeof full_name);
            text.append("%s/%s", class_name, argument);
            object->set_class(full_name);
        }
        return object;
    }
    return nullptr;
}

/* The command objects are static; their destructors leave all the work
 * to TclObject's. */
CreateCommand::CreateCommand() : TclObject("new")
{
}

CreateCommand::~CreateCommand()
{
}

/*
 *----------------------------------------------------------------------
 *
 * CreateCommand::command --
 *
 *	new class ?arg?: create an object through the factories and answer
 *	with its name, or with an empty result when none was created.
 *
 *----------------------------------------------------------------------
 */

int
CreateCommand::command(int argc, const char *argv[])
{
    Tcl &tcl = Tcl::instance();

    if (argc != 2 && argc != 3) {
        tcl.set_result("create: bad args");
        return TCL_ERROR;
    }

    TclObject *object = Matcher::lookup(argv[1], argc == 3 ? argv[2] : nullptr);
    if (object != nullptr)
        tcl.set_result(object->name());
    return TCL_OK;
}

DeleteCommand::DeleteCommand() : TclObject("delete")
{
}

DeleteCommand::~DeleteCommand()
{
}

/*
 *----------------------------------------------------------------------
 *
 * DeleteCommand::command --
 *
 *	delete name: destroy the newest object of that name.  Only objects
 *	that a factory made on the heap can be destroyed so; any other
 *	(static, automatic or a member, "new" and "delete" among them) is
 *	refused, since freeing its storage would corrupt the program.
 *
 *----------------------------------------------------------------------
 */

int
DeleteCommand::command(int argc, const char *argv[])
{
    Tcl &tcl = Tcl::instance();

    if (argc != 2) {
        tcl.set_result("delete: bad args");
        return TCL_ERROR;
    }

    TclObject *object = TclObject::lookup(argv[1]);
    if (object == nullptr) {
        tcl.set_result("delete: no such object");
        return TCL_ERROR;
    }
    if (!object->made_by_factory()) {
        tcl.set_result("delete: object was not created by new");
        return TCL_ERROR;
    }
    delete object;
    return TCL_OK;
}
