/*
 * deletetree.cpp --
 *
 *	The Tcl command DeleteTree, through which the installer script
 *	judges the tree that an overwrite would delete and then deletes it:
 *
 *	    DeleteTree judge PATH DOOMED KEPT
 *	    DeleteTree delete PATH DOOMED KEPT IDENTITY
 *
 *	PATH is the path as the user typed it, DOOMED the resolved path
 *	that is deleted, KEPT a dict from identities {dev ino} to "home" or
 *	"items", IDENTITY the top's identity as judged.  Only the two paths
 *	are converted from Tcl's text, as Tcl's own file commands convert a
 *	path; the names inside the tree stay bytes.
 *
 *	A delete that fails leaves the error code {DELETETREE STOPPED N},
 *	where N is the number of entries (files, links, directories, the top
 *	included) that it deleted before it stopped: 0 when nothing went.
 */

#include "deletetree.h"
#include "remover.h"

#include <string>

namespace deletetree {

/*
 *----------------------------------------------------------------------
 *
 * native_path --
 *
 *	Converts the path object to the bytes that Tcl's file commands hand
 *	to the system: a leading "~" expanded, the text in the system
 *	encoding, nothing normalized.  Returns TCL_OK with the bytes in
 *	*native, else TCL_ERROR with a message in the interpreter's result
 *	(a "~user" of no such user, for one).
 *
 *----------------------------------------------------------------------
 */

int
native_path(Tcl_Interp *interp, Tcl_Obj *path, std::string *native)
{
    Tcl_Obj *translated = Tcl_FSGetTranslatedPath(interp, path);
    if (translated == nullptr)
        return TCL_ERROR;
    Tcl_DString bytes;
    Tcl_UtfToExternalDString(nullptr, Tcl_GetString(translated), -1, &bytes);
    native->assign(Tcl_DStringValue(&bytes), Tcl_DStringLength(&bytes));
    Tcl_DStringFree(&bytes);
    Tcl_DecrRefCount(translated);
    return TCL_OK;
}

/* Bytes from the tree or the system, as text for the user. */
Tcl_Obj *
decoded(const std::string &bytes)
{
    Tcl_DString text;
    Tcl_ExternalToUtfDString(nullptr, bytes.data(), int(bytes.size()), &text);
    Tcl_Obj *result = Tcl_NewStringObj(Tcl_DStringValue(&text),
                                       Tcl_DStringLength(&text));
    Tcl_DStringFree(&text);
    return result;
}

} // namespace deletetree

namespace {

using deletetree::decoded;
using deletetree::native_path;

/*
 *----------------------------------------------------------------------
 *
 * get_identity --
 *
 *	Reads an identity {dev ino}, two integers as Tcl's "file lstat"
 *	gives them.  Returns TCL_OK with it in *identity, else TCL_ERROR
 *	with a message in the interpreter's result.
 *
 *----------------------------------------------------------------------
 */

int
get_identity(Tcl_Interp *interp, Tcl_Obj *value, remover::Identity *identity)
{
    int count;
    Tcl_Obj **fields;
    Tcl_WideInt dev, ino;
    if (Tcl_ListObjGetElements(nullptr, value, &count, &fields) != TCL_OK ||
        count != 2 || Tcl_GetWideIntFromObj(nullptr, fields[0], &dev) != TCL_OK ||
        Tcl_GetWideIntFromObj(nullptr, fields[1], &ino) != TCL_OK) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf(
            "expected an identity {dev ino} but got \"%s\"", Tcl_GetString(value)));
        return TCL_ERROR;
    }
    identity->dev = std::uint64_t(dev);
    identity->ino = std::uint64_t(ino);
    return TCL_OK;
}

Tcl_Obj *
identity_object(const remover::Identity &identity)
{
    Tcl_Obj *fields[2] = {Tcl_NewWideIntObj(Tcl_WideInt(identity.dev)),
                          Tcl_NewWideIntObj(Tcl_WideInt(identity.ino))};
    return Tcl_NewListObj(2, fields);
}

/*
 *----------------------------------------------------------------------
 *
 * get_kept --
 *
 *	Reads the dict of kept identities, each mapped to "home" or
 *	"items".  Returns TCL_OK with them in *kept, else TCL_ERROR with a
 *	message in the interpreter's result.
 *
 *----------------------------------------------------------------------
 */

int
get_kept(Tcl_Interp *interp, Tcl_Obj *dict, remover::Kept *kept)
{
    static const char *const kinds[] = {"home", "items", nullptr};
    static const remover::Verdict verdicts[] = {remover::Verdict::home,
                                                remover::Verdict::items};
    Tcl_DictSearch search;
    Tcl_Obj *key, *value;
    int done;
    if (Tcl_DictObjFirst(interp, dict, &search, &key, &value, &done) != TCL_OK)
        return TCL_ERROR;
    int code = TCL_OK;
    for (; !done; Tcl_DictObjNext(&search, &key, &value, &done)) {
        remover::Identity identity;
        int kind;
        code = get_identity(interp, key, &identity);
        if (code == TCL_OK)
            code = Tcl_GetIndexFromObj(interp, value, kinds, "kept kind", 0, &kind);
        if (code != TCL_OK)
            break;
        (*kept)[identity] = verdicts[kind];
    }
    Tcl_DictObjDone(&search);
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * judge_command --
 *
 *	DeleteTree judge PATH DOOMED KEPT.  Sets the result to
 *	{VERDICT DETAIL IDENTITY}.  Returns TCL_ERROR only for a KEPT that
 *	cannot be read.
 *
 *----------------------------------------------------------------------
 */

int
judge_command(Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    remover::Kept kept;
    if (get_kept(interp, objv[2], &kept) != TCL_OK)
        return TCL_ERROR;
    std::string path, doomed;
    remover::Judgement judgement;
    if (native_path(interp, objv[0], &path) != TCL_OK ||
        native_path(interp, objv[1], &doomed) != TCL_OK) {
        /* A path that names nothing cannot be judged; it is no misuse. */
        judgement.detail = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
        Tcl_Obj *fields[3] = {Tcl_NewStringObj("unresolved", -1),
                              Tcl_NewStringObj(judgement.detail.c_str(), -1),
                              Tcl_NewObj()};
        Tcl_SetObjResult(interp, Tcl_NewListObj(3, fields));
        return TCL_OK;
    }
    judgement = remover::judge(path, doomed, kept);
    Tcl_Obj *fields[3] = {
        Tcl_NewStringObj(remover::verdict_name(judgement.verdict), -1),
        decoded(judgement.detail),
        judgement.identity_known ? identity_object(judgement.identity) : Tcl_NewObj()};
    Tcl_SetObjResult(interp, Tcl_NewListObj(3, fields));
    return TCL_OK;
}

/* Sets the error code of a delete that stopped after removed entries. */
void
set_stopped(Tcl_Interp *interp, std::size_t removed)
{
    Tcl_Obj *fields[3] = {Tcl_NewStringObj("DELETETREE", -1),
                          Tcl_NewStringObj("STOPPED", -1),
                          Tcl_NewWideIntObj(Tcl_WideInt(removed))};
    Tcl_SetObjErrorCode(interp, Tcl_NewListObj(3, fields));
}

/*
 *----------------------------------------------------------------------
 *
 * delete_command --
 *
 *	DeleteTree delete PATH DOOMED KEPT IDENTITY.  Returns TCL_OK with an
 *	empty result when the tree is gone, else TCL_ERROR with a message
 *	that names the entry and the reason and the error code
 *	{DELETETREE STOPPED N}; a KEPT or IDENTITY that cannot be read is an
 *	error of another kind.
 *
 *----------------------------------------------------------------------
 */

int
delete_command(Tcl_Interp *interp, Tcl_Obj *const objv[])
{
    remover::Kept kept;
    remover::Identity identity;
    if (get_kept(interp, objv[2], &kept) != TCL_OK ||
        get_identity(interp, objv[3], &identity) != TCL_OK)
        return TCL_ERROR;
    std::string path, doomed, error;
    if (native_path(interp, objv[0], &path) != TCL_OK ||
        native_path(interp, objv[1], &doomed) != TCL_OK) {
        set_stopped(interp, 0);
        return TCL_ERROR;
    }
    std::size_t removed = 0;
    if (!remover::remove(path, doomed, kept, identity, &error, &removed)) {
        Tcl_SetObjResult(interp, decoded(error));
        set_stopped(interp, removed);
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * delete_tree_command --
 *
 *	The command procedure of DeleteTree: checks the subcommand and the
 *	number of arguments and hands the arguments to the subcommand.
 *
 *----------------------------------------------------------------------
 */

int
delete_tree_command(ClientData, Tcl_Interp *interp, int objc,
                    Tcl_Obj *const objv[])
{
    static const char *const subcommands[] = {"delete", "judge", nullptr};
    enum { delete_index, judge_index };
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "judge|delete PATH DOOMED KEPT ?IDENTITY?");
        return TCL_ERROR;
    }
    int index;
    if (Tcl_GetIndexFromObj(interp, objv[1], subcommands, "subcommand", 0,
                            &index) != TCL_OK)
        return TCL_ERROR;
    if (index == judge_index) {
        if (objc != 5) {
            Tcl_WrongNumArgs(interp, 2, objv, "PATH DOOMED KEPT");
            return TCL_ERROR;
        }
        return judge_command(interp, objv + 2);
    }
    if (objc != 6) {
        Tcl_WrongNumArgs(interp, 2, objv, "PATH DOOMED KEPT IDENTITY");
        return TCL_ERROR;
    }
    return delete_command(interp, objv + 2);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * Deletetree_Init --
 *
 *	Creates the command DeleteTree in interp.  Returns TCL_OK.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Deletetree_Init(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "DeleteTree", delete_tree_command, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "Deletetree", "1.0");
}
