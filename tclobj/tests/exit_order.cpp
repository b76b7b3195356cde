/*
 * exit_order.cpp --
 *
 *	Helper of the process-end test: binds an interpreter, makes "new" and
 *	"delete" commands, and traces their deletion, which the layer's
 *	static destruction performs after main.  The argument chooses how the
 *	process ends: "return" from main, "exit", or Tcl's own "exit".
 */

#include "tclobj.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

/* Prints the deleted command and the names then on the object list. */
static void
report_deletion(ClientData, Tcl_Interp *, const char *old_name, const char *,
                int)
{
    printf("deleted %s; listed:", old_name);
    for (TclObject *object = TclObject::first(); object != nullptr;
         object = object->next())
        printf(" %s", object->name());
    printf("\n");
    fflush(stdout);
}

int
main(int argc, char *argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: exit_order return|exit|tcl-exit\n");
        return 2;
    }

    Tcl::init("exit_order");
    TclObject::register_all();
    Tcl_Interp *interp = Tcl::instance().interp();
    for (const char *name : {"new", "delete"}) {
        if (Tcl_TraceCommand(interp, name, TCL_TRACE_DELETE, report_deletion,
                             nullptr) != TCL_OK) {
            fprintf(stderr, "exit_order: %s\n", Tcl_GetStringResult(interp));
            return 1;
        }
    }
    printf("main ends\n");
    fflush(stdout);

    if (strcmp(argv[1], "exit") == 0)
        exit(0);
    if (strcmp(argv[1], "tcl-exit") == 0)
        Tcl_Eval(interp, "exit 0");
    return 0;
}
