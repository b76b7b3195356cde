/*
 * deletetree.h --
 *
 *	The Tcl command DeleteTree, which judges and deletes a directory
 *	tree through the remover.  Deletetree_Init creates it; under that
 *	name a plain tclsh loads it too ("load PATH Deletetree").
 */

#ifndef INSTALLER_DELETETREE_H
#define INSTALLER_DELETETREE_H

#include <tcl.h>

extern "C" int Deletetree_Init(Tcl_Interp *interp);

#endif
