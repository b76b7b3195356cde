/*
 * layer.cpp --
 *
 *	The layer's static objects.  They live in one translation unit so
 *	that their construction order is fixed: the interpreter singleton
 *	first, so that every named object constructed later can ask it
 *	whether an interpreter is bound.
 */

#include "tclobj.h"

/* Constant-initialised: ready before any dynamic initialisation runs. */
static Tcl tcl_singleton;

Tcl &
Tcl::instance()
{
    return tcl_singleton;
}
