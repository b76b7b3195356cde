/*
 * deletetree.h --
 *
 *	The Tcl command DeleteTree, which judges and deletes a directory
 *	tree through the remover.  Deletetree_Init creates it; under that
 *	name a plain tclsh loads it too ("load PATH Deletetree").  The
 *	conversions between Tcl's paths and the system's bytes that it
 *	makes serve the installer's other native commands too.
 */

#ifndef INSTALLER_DELETETREE_H
#define INSTALLER_DELETETREE_H

#include <tcl.h>

#include <string>

namespace deletetree {

/* Converts a path object to the bytes that Tcl's file commands hand to
 * the system ("~" expanded, the system encoding, nothing normalized).
 * Returns TCL_OK with them in *native, else TCL_ERROR with a message in
 * the interpreter's result. */
int native_path(Tcl_Interp *interp, Tcl_Obj *path, std::string *native);

/* Bytes from the file system, as text for the user (a new object). */
Tcl_Obj *decoded(const std::string &bytes);

} // namespace deletetree

extern "C" int Deletetree_Init(Tcl_Interp *interp);

#endif
