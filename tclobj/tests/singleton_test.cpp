/*
 * singleton_test.cpp --
 *
 *	The interpreter singleton on a real interpreter: where script copies
 *	go, the stack discipline of the scratch buffer, the failure report,
 *	Tcl::eval's limit and Tcl::fatal.
 */

#include "support.h"

#include <csignal>
#include <cstring>

namespace {

std::vector<int> seen_in_use;

/* probe: records how many scratch bytes are in use while it runs. */
int
probe_command(ClientData, Tcl_Interp *, int, const char **)
{
    seen_in_use.push_back(Tcl::instance().bytes_in_use());
    return TCL_OK;
}

class Singleton : public ::testing::Test {
protected:
    void SetUp() override
    {
        interp = bind_new_interp("test");
        seen_in_use.clear();
        Tcl_CreateCommand(interp, "probe", probe_command, nullptr, nullptr);
        /* As the installer does it: a one-argument bgerror reached as
         * tkerror. */
        ASSERT_EQ(run("proc bgerror {msg} {lappend ::reports $msg; probe}\n"
                      "interp alias {} tkerror {} bgerror\n"
                      "set ::reports {}"),
                  ok(""));
        ASSERT_EQ(Tcl::instance().bytes_in_use(), 0);
    }

    std::vector<std::string> reports()
    {
        const char *list = Tcl_GetVar(interp, "reports", TCL_GLOBAL_ONLY);
        int count = 0;
        const char **items = nullptr;
        std::vector<std::string> result;
        if (list != nullptr &&
            Tcl_SplitList(interp, list, &count, &items) == TCL_OK) {
            result.assign(items, items + count);
            Tcl_Free(reinterpret_cast<char *>(items));
        }
        return result;
    }

    Tcl_Interp *interp = nullptr;
};

/*
 * A script goes to the scratch buffer only while its length L satisfies
 * L + 1 < the free part; the probe inside sees the copy held (held +
 * L + 1 bytes in use) or not (only the enclosing bytes).
 */
TEST_F(Singleton, ScriptCopyGoesToScratchBufferOnlyWhileItFitsWithAByteToSpare)
{
    struct Case {
        int held;       /* by an enclosing evaluation; 0 for none */
        int length;
        bool in_scratch;
    } cases[] = {
        {0, 8190, true},    {0, 8191, false},  {0, 20, true},
        {100, 8090, true},  {100, 8091, false},
        {5000, 3190, true}, {5000, 3191, false},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.held) + ", length " +
                     std::to_string(c.length));
        seen_in_use.clear();
        std::string script = padded("probe", size_t(c.length));
        auto evaluate = [&] { Tcl::instance().eval_const(script.c_str()); };
        if (c.held == 0)
            evaluate();
        else
            with_held(c.held, evaluate);

        ASSERT_EQ(seen_in_use.size(), 1u) << "the script did not run once";
        EXPECT_EQ(seen_in_use[0], c.in_scratch ? c.held + c.length + 1 : c.held);
        EXPECT_EQ(Tcl::instance().bytes_in_use(), 0);
    }
}

/* After success or failure, scratch or heap copy, top level or nested. */
TEST_F(Singleton, BufferPointerIsRestoredAfterEverySortOfEvaluation)
{
    const std::string scripts[] = {
        "set ::x 1",
        "error boom",
        padded("set ::x 2", 9000),
        padded("error boom", 9000),
        "break",
    };

    for (int held : {0, 300}) {
        for (const std::string &script : scripts) {
            SCOPED_TRACE("held " + std::to_string(held) + ": " +
                         script.substr(0, 12));
            int after = -1;
            auto evaluate = [&] {
                Tcl::instance().eval_const(script.c_str());
                after = Tcl::instance().bytes_in_use();
            };
            if (held == 0)
                evaluate();
            else
                with_held(held, evaluate);
            EXPECT_EQ(after, held);
        }
    }
}

/* Tcl::eval holds the command at the buffer pointer and puts it back. */
TEST_F(Singleton, EvalRestoresBufferPointerAfterSuccessAndFailure)
{
    for (const char *command : {"set ::x 3", "error boom"}) {
        SCOPED_TRACE(command);
        with_held(200, [&] {
            Tcl &tcl = Tcl::instance();
            strcpy(tcl.buffer(), command);
            tcl.eval();
            EXPECT_EQ(tcl.bytes_in_use(), 200);
        });
        EXPECT_EQ(Tcl::instance().bytes_in_use(), 0);
    }
    EXPECT_EQ(run("set ::x"), ok("3"));
    EXPECT_EQ(reports(), std::vector<std::string>{"test: error boom"});
}

/* The command, with its NUL, must leave bytes in use below 1024. */
TEST_F(Singleton, EvalRunsCommandsBelowItsLimit)
{
    struct Case {
        int held;
        int length;
    } cases[] = {{0, 1022}, {100, 922}};

    for (const Case &c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.held));
        run("unset -nocomplain ::ran");
        auto evaluate = [&] {
            Tcl &tcl = Tcl::instance();
            std::string command = padded("probe; set ::ran 1", size_t(c.length));
            strcpy(tcl.buffer(), command.c_str());
            tcl.eval();
        };
        seen_in_use.clear();
        if (c.held == 0)
            evaluate();
        else
            with_held(c.held, evaluate);
        EXPECT_EQ(run("set ::ran"), ok("1"));
        EXPECT_EQ(seen_in_use, std::vector<int>{1023});
        EXPECT_EQ(Tcl::instance().bytes_in_use(), 0);
    }
}

using SingletonDeathTest = Singleton;

TEST_F(SingletonDeathTest, EvalAbortsAtItsLimit)
{
    struct Case {
        int held;
        int length;
    } cases[] = {{0, 1023}, {0, 5000}, {100, 923}};

    for (const Case &c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.held) + ", length " +
                     std::to_string(c.length));
        auto evaluate = [&] {
            Tcl &tcl = Tcl::instance();
            std::string command = padded("set ::ran 1", size_t(c.length));
            strcpy(tcl.buffer(), command.c_str());
            tcl.eval();
        };
        EXPECT_EXIT(
            {
                if (c.held == 0)
                    evaluate();
                else
                    with_held(c.held, evaluate);
                fprintf(stderr, "returned\n");
                exit(0);
            },
            ::testing::KilledBySignal(SIGABRT), "^bailing in Tcl::eval\n$");
    }
}

TEST_F(SingletonDeathTest, FatalWritesItsMessageAndExitsWithStatusOne)
{
    Tcl_SetResult(interp, const_cast<char *>("the result"), TCL_STATIC);
    EXPECT_EXIT(Tcl::instance().fatal("cannot go on"),
                ::testing::ExitedWithCode(1),
                "^test: \"cannot go on\": the result\n$");
}

TEST_F(Singleton, SucceedingScriptLeavesItsResultAndNoReport)
{
    Tcl::instance().eval_const("set ::answer 42");
    EXPECT_STREQ(Tcl::instance().result(), "42");
    EXPECT_TRUE(reports().empty());
}

/*
 * The report is tkerror "test: <script>": the script text is substituted
 * again as a double-quoted word, at global level even when the layer is
 * called from a procedure whose local variable hides a global one.
 */
TEST_F(Singleton, FailureReportSubstitutesTheScriptText)
{
    /* through_layer script: evaluates the script through the layer. */
    Tcl_CreateCommand(interp, "through_layer",
                      [](ClientData, Tcl_Interp *, int, const char **argv) {
                          Tcl::instance().eval_const(argv[1]);
                          return TCL_OK;
                      },
                      nullptr, nullptr);
    struct Case {
        const char *script;
        std::vector<std::string> reports;
        bool in_procedure = false;  /* with a local "word" of "local" */
    } cases[] = {
        {"error boom", {"test: error boom"}},
        {"error $::word", {"test: error ww"}},
        {"error [incr ::calls]", {"test: error 2"}},
        {"error [list \"quoted\"]", {"test: error quoted"}},
        {"error \\\"q\\\"", {"test: error \"q\""}},
        {"error $word", {"test: error ww"}, true},
        /* The substitution fails: no report. */
        {"error $::nosuchvariable", {}},
        /* The quote ends the word: a parse error... */
        {"error \"a b\"", {}},
        /* ...or a second argument that bgerror refuses. */
        {"error \" x\"", {}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(run("set ::reports {}; set ::calls 0; set ::word ww; "
                      "unset -nocomplain ::went_on"),
                  ok(""));
        if (c.in_procedure)
            ASSERT_EQ(run(std::string("proc inside {} {set word local; "
                                      "through_layer {") +
                          c.script + "}}; inside").code,
                      TCL_OK);
        else
            Tcl::instance().eval_const(c.script);
        EXPECT_EQ(reports(), c.reports);
        Tcl::instance().eval_const("set ::went_on 1");
        EXPECT_EQ(run("set ::went_on"), ok("1")) << "the caller did not go on";
    }
}

/* Any completion code but TCL_OK fails, as a nested break passes up. */
TEST_F(Singleton, NestedBreakIsReportedAsFailure)
{
    with_held(50, [] { Tcl::instance().eval_const("break"); });
    EXPECT_EQ(reports(), std::vector<std::string>{"test: break"});
}

/* The report runs while the failed script's copy is still held. */
TEST_F(Singleton, ReportRunsWhileTheScriptIsHeld)
{
    std::string script = padded("error boom", 100);
    Tcl::instance().eval_const(script.c_str());
    EXPECT_EQ(seen_in_use, std::vector<int>{101});
    EXPECT_EQ(Tcl::instance().bytes_in_use(), 0);
}

/* Without any tkerror command the report fails quietly. */
TEST_F(Singleton, FailureWithoutTkerrorIsIgnored)
{
    ASSERT_EQ(run("rename tkerror {}; rename bgerror {}"), ok(""));
    Tcl::instance().eval_const("error boom");
    Tcl::instance().eval_const("set ::went_on 1");
    EXPECT_EQ(run("set ::went_on"), ok("1"));
    EXPECT_EQ(Tcl::instance().bytes_in_use(), 0);
}

TEST_F(Singleton, InitBindsWithoutTouchingTheBuffer)
{
    with_held(40, [] {
        Tcl_Interp *other = Tcl_CreateInterp();
        Tcl::init(other, "other");
        EXPECT_EQ(Tcl::instance().interp(), other);
        EXPECT_STREQ(Tcl::instance().application(), "other");
        EXPECT_EQ(Tcl::instance().bytes_in_use(), 40);
    });
}

}  // namespace
