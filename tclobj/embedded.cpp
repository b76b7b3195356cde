/*
 * embedded.cpp --
 *
 *	Scripts that a program holds as text, registered with a start-up
 *	level, and the loader that evaluates them level by level.
 */

#include "tclobj.h"

/* Zero-initialised, so valid before any static constructor runs. */
static EmbeddedScript *embedded_script_list;

EmbeddedScript::EmbeddedScript(int level, const char *text)
    : text_(text), level_(level), next_(embedded_script_list)
{
    embedded_script_list = this;
}

/*
 *----------------------------------------------------------------------
 *
 * EmbeddedScript::load --
 *
 *	Evaluate every listed script of exactly this level, newest first; a
 *	failing one is reported through tkerror and the walk goes on.
 *	Returns true when some listed script has a higher level.  Without a
 *	bound interpreter there is nothing to evaluate in: does nothing and
 *	returns false.
 *
 *----------------------------------------------------------------------
 */

bool
EmbeddedScript::load(int level)
{
    Tcl &tcl = Tcl::instance();
    bool higher = false;

    if (tcl.unbound())
        return false;
    for (EmbeddedScript *script = embedded_script_list; script != nullptr;
         script = script->next_) {
        if (script->level_ > level)
            higher = true;
        else if (script->level_ == level)
            tcl.eval_const(script->text_);
    }
    return higher;
}

/*
 *----------------------------------------------------------------------
 *
 * EmbeddedScript::load_all --
 *
 *	Make every named object a Tcl command, then evaluate the levels
 *	from 0 upwards until no script of a higher level is left.  Negative
 *	levels are never reached.  Does nothing while no interpreter is
 *	bound.
 *
 *----------------------------------------------------------------------
 */

void
EmbeddedScript::load_all()
{
    if (Tcl::instance().unbound())
        return;
    TclObject::register_all();
    for (int level = 0; load(level); level++)
        ;
}
