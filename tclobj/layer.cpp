/*
 * layer.cpp --
 *
 *	The layer's static objects.  They live in one translation unit so
 *	that their construction order is fixed: the interpreter singleton
 *	first, so that every named object constructed later can ask it
 *	whether an interpreter is bound, then "delete", then "new".  They are
 *	destroyed in the reverse order at process end: "new", then "delete";
 *	the singleton has nothing to destroy, and its interpreter stays bound.
 */

#include "tclobj.h"

/* Constant-initialised: ready before any dynamic initialisation runs. */
static Tcl tcl_singleton;

static DeleteCommand delete_command_object;
static CreateCommand new_command_object;

Tcl &
Tcl::instance()
{
    return tcl_singleton;
}
