/*
 * readable.cpp --
 *
 *	The Tcl command ReadableTree:
 *
 *	    ReadableTree PATH
 *
 *	returns an empty list when the file or tree at PATH can be read
 *	whole, else {ENTRY REASON}: the first entry that cannot, by its
 *	names below PATH ("" for PATH itself), and why, in Tcl's words for
 *	the errno value.  The tree is walked by its bytes, so that names which
 *	the locale cannot decode are judged too, as the copy will meet them.
 */

#include "readable.h"
#include "deletetree.h"

#include <fcntl.h>
#include <fts.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace readable {

namespace {

/*
 *----------------------------------------------------------------------
 *
 * unreadable --
 *
 *	Judges one entry of the walk.  Returns 0 when a copy can read it,
 *	else the errno value that says why not.
 *
 *----------------------------------------------------------------------
 */

int
unreadable(const FTSENT *found)
{
    switch (found->fts_info) {
    case FTS_D:
        /* Before fts reads it: a directory that can be read but not
         * searched would give each of its entries as one that cannot be
         * examined, and name that instead of the directory. */
        if (faccessat(AT_FDCWD, found->fts_accpath, R_OK | X_OK, AT_EACCESS) != 0)
            return errno;
        return 0;
    case FTS_F:
        if (faccessat(AT_FDCWD, found->fts_accpath, R_OK, AT_EACCESS) != 0)
            return errno;
        return 0;
    case FTS_DNR:
    case FTS_ERR:
    case FTS_NS:
        return found->fts_errno;
    default:
        return 0;
    }
}

} // namespace

bool
check(const std::string &path, std::string *entry, int *error)
{
    std::vector<char> top(path.begin(), path.end());
    top.push_back('\0');
    char *const paths[] = {top.data(), nullptr};
    entry->clear();
    FTS *walk = fts_open(paths, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (walk == nullptr) {
        *error = errno;
        return false;
    }
    /* Below the top, fts joins the names to the top's path without its
     * trailing slashes. */
    std::size_t top_length = path.size();
    while (top_length > 1 && path[top_length - 1] == '/')
        top_length--;
    *error = 0;
    for (;;) {
        errno = 0;
        FTSENT *found = fts_read(walk);
        if (found == nullptr) {
            /* The end of the walk, or errno says why it ended early. */
            *error = errno;
            break;
        }
        *error = unreadable(found);
        if (*error != 0) {
            if (found->fts_level > 0)
                entry->assign(found->fts_path + top_length + 1);
            break;
        }
    }
    fts_close(walk);
    return *error == 0;
}

} // namespace readable

namespace {

/*
 *----------------------------------------------------------------------
 *
 * readable_tree_command --
 *
 *	ReadableTree PATH.  PATH is converted as Tcl's file commands
 *	convert it (a leading "~" expanded, the system encoding).  Returns
 *	TCL_OK with the empty list or {ENTRY REASON}; TCL_ERROR for a wrong
 *	number of arguments or a "~user" of no such user.
 *
 *----------------------------------------------------------------------
 */

int
readable_tree_command(ClientData, Tcl_Interp *interp, int objc,
                      Tcl_Obj *const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "PATH");
        return TCL_ERROR;
    }
    std::string path;
    if (deletetree::native_path(interp, objv[1], &path) != TCL_OK)
        return TCL_ERROR;
    std::string entry;
    int error;
    if (readable::check(path, &entry, &error)) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    Tcl_Obj *fields[2] = {deletetree::decoded(entry),
                          Tcl_NewStringObj(Tcl_ErrnoMsg(error), -1)};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, fields));
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * Readabletree_Init --
 *
 *	Creates the command ReadableTree in interp.  Returns TCL_OK.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Readabletree_Init(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "ReadableTree", readable_tree_command, nullptr, nullptr);
    return TCL_OK;
}
