/*
 * support.h --
 *
 *	Helpers shared by the object layer's tests: driving the bound
 *	interpreter directly, holding part of the scratch buffer, walking
 *	the object list, and running a test body in a child process.
 */

#ifndef TCLOBJ_TESTS_SUPPORT_H
#define TCLOBJ_TESTS_SUPPORT_H

/* Before tk.h: X11's headers define None, a name that GoogleTest uses. */
#include <gtest/gtest.h>

#include "tclobj.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

/* A completion code with the interpreter's result. */
struct Outcome {
    int code;
    std::string result;

    bool operator==(const Outcome &other) const
    {
        return code == other.code && result == other.result;
    }
};

inline void
PrintTo(const Outcome &outcome, std::ostream *out)
{
    *out << (outcome.code == TCL_OK ? "ok" : "error") << " \""
         << outcome.result << "\" (code " << outcome.code << ")";
}

inline Outcome ok(const std::string &result) { return {TCL_OK, result}; }
inline Outcome error(const std::string &result) { return {TCL_ERROR, result}; }

/* Evaluates a script in the bound interpreter, bypassing the layer. */
inline Outcome
run(const std::string &script)
{
    Tcl_Interp *interp = Tcl::instance().interp();
    int code = Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    return {code, Tcl_GetStringResult(interp)};
}

inline bool
is_command(const char *name)
{
    Tcl_CmdInfo info;
    return Tcl_GetCommandInfo(Tcl::instance().interp(), name, &info) != 0;
}

/* Creates an interpreter and binds the singleton to it. */
inline Tcl_Interp *
bind_new_interp(const char *application)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl::init(interp, application);
    return interp;
}

/* The names on the object list, newest first, separated by blanks. */
inline std::string
listed_names()
{
    std::string names;
    for (TclObject *object = TclObject::first(); object != nullptr;
         object = object->next()) {
        if (object != TclObject::first())
            names += ' ';
        names += object->name();
    }
    return names;
}

/* A script of exactly length characters: command, then a comment. */
inline std::string
padded(const std::string &command, size_t length)
{
    EXPECT_GE(length, command.size() + 2);
    return command + ";#" + std::string(length - command.size() - 2, 'x');
}

/*
 * Runs body from a command procedure inside an evaluation through
 * Tcl::eval_const whose copy holds `held` bytes of the scratch buffer
 * (at least 16 for the command word, and below 8192 less what is held
 * already, so that the copy goes to the scratch buffer).
 */
inline void
with_held(int held, const std::function<void()> &body)
{
    static const std::function<void()> *current;
    const std::function<void()> *outer = current;
    Tcl &tcl = Tcl::instance();
    int before = tcl.bytes_in_use();

    current = &body;
    Tcl_CreateCommand(tcl.interp(), "held_callback",
                      [](ClientData, Tcl_Interp *, int, const char **) {
                          (*current)();
                          return TCL_OK;
                      },
                      nullptr, nullptr);
    std::string script = padded("held_callback", size_t(held - 1));
    tcl.eval_const(script.c_str());
    current = outer;
    EXPECT_EQ(tcl.bytes_in_use(), before);
}

/*
 * Runs body in a forked child and expects the child's checks to pass.
 * What the body changes in the process-wide state of the layer (the
 * bound interpreter, named objects, the name counter, registered scripts
 * and factories) dies with the child, so the child of a process that has
 * not touched the layer starts as a fresh program does.  The child judges
 * only its own checks: failures that the test recorded before the fork
 * (an earlier case's child) are not held against it.
 */
inline void
in_child(const std::function<void()> &body)
{
    const ::testing::TestResult *result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int inherited = result->total_part_count();

    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        body();
        bool failed = false;
        for (int i = inherited; i < result->total_part_count(); i++)
            failed = failed || result->GetTestPartResult(i).failed();
        fflush(stdout);
        fflush(stderr);
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's checks failed (reported above) or it crashed";
}

/* A named object that records its hooks and invocations. */
class Probe : public TclObject {
public:
    explicit Probe(const char *name = nullptr,
                   std::vector<std::string> *log = nullptr)
        : TclObject(name), log_(log) {}

    void on_register() override
    {
        registered++;
        record("register");
    }
    void on_notify() override
    {
        notified++;
        record("notify");
    }

    /* Accepts anything; "setname NEW" gives the object a new name. */
    int command(int argc, const char *argv[]) override
    {
        calls++;
        last_word = argv[0];
        if (argc == 3 && std::string(argv[1]) == "setname")
            set_name(argv[2]);
        return TCL_OK;
    }

    int registered = 0;
    int notified = 0;
    int calls = 0;
    std::string last_word;

private:
    void record(const char *what)
    {
        if (log_ != nullptr)
            log_->push_back(std::string(what) + " " + name());
    }

    std::vector<std::string> *log_;
};

#endif
