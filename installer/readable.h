/*
 * readable.h --
 *
 *	The Tcl command ReadableTree, which tells whether a file, or a
 *	directory with everything in it, can be read whole the way a copy
 *	reads it.  The installer asks it of the kit's items before it offers
 *	to delete an old installation that the copy is to replace.
 */

#ifndef INSTALLER_READABLE_H
#define INSTALLER_READABLE_H

#include <tcl.h>

#include <string>

namespace readable {

/*
 * Checks the file or tree at path, a link as a link: a directory must be
 * readable and searchable, a regular file readable, and every entry
 * there to be examined; a link, a FIFO or a device is copied as what it
 * is and needs nothing.  Returns true when the whole of it can be read;
 * else false with *entry naming the first entry that cannot (its path
 * below path, "" for path itself) and *error the errno value.
 */
bool check(const std::string &path, std::string *entry, int *error);

} // namespace readable

extern "C" int Readabletree_Init(Tcl_Interp *interp);

#endif
