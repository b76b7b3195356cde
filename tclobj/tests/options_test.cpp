/*
 * options_test.cpp --
 *
 *	The singleton's option operations against a real Tk main window of
 *	class Setup on an X server (the test runs under tools/with-xvfb).
 */

#include "support.h"

namespace {

class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        interp = Tcl_CreateInterp();
        /* Tk names the application after argv0 and gives it that name,
         * capitalised, as its class. */
        Tcl_SetVar(interp, "argv0", "setup", TCL_GLOBAL_ONLY);
        ASSERT_EQ(Tcl_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
        ASSERT_EQ(Tk_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
        Tcl::init(interp, "setup");
        Tcl::instance().set_main_window(Tk_MainWindow(interp));
        ASSERT_EQ(run("winfo class ."), ok("Setup"));
        ASSERT_EQ(run("toplevel .child"), ok(".child"));
    }

    void TearDown() override
    {
        /* The singleton keeps pointing at this interpreter; only its
         * windows go. */
        run("destroy .");
    }

    Tcl_Interp *interp = nullptr;
};

using Adder = void (Tcl::*)(const char *, const char *);

/*
 * The entry is "Setup.<name>": it applies to the main window, whose
 * class is Setup, and not to a child, as "*<name>" would.
 */
TEST_F(Options, EntriesAreNamedByTheCapitalisedApplicationName)
{
    struct Case {
        Adder add;
        const char *name;
    } cases[] = {
        {&Tcl::add_user_option, "colour"},
        {&Tcl::add_startup_option, "shade"},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (Tcl::instance().*c.add)(c.name, "red");
        EXPECT_EQ(run(std::string("option get . ") + c.name + " {}"), ok("red"));
        EXPECT_EQ(run(std::string("option get .child ") + c.name + " {}"),
                  ok(""));
        EXPECT_STREQ(Tcl::instance().read_option(c.name), "red");
        EXPECT_EQ(Tcl::instance().bytes_in_use(), 0);
    }
}

/*
 * User entries go in at 61 and start-up entries at 41: each beats an
 * equal entry one below, added later, and loses to one one above,
 * added earlier, so that insertion order cannot be what decides.
 */
TEST_F(Options, EntriesHaveTheirPriorities)
{
    struct Case {
        Adder add;
        int rival_priority;
        const char *winner;
    } cases[] = {
        {&Tcl::add_user_option, 60, "ours"},
        {&Tcl::add_user_option, 62, "rival"},
        {&Tcl::add_startup_option, 40, "ours"},
        {&Tcl::add_startup_option, 42, "rival"},
    };

    int n = 0;
    for (const Case &c : cases) {
        std::string name = "prio" + std::to_string(n++);
        std::string rival = "option add Setup." + name + " rival " +
                            std::to_string(c.rival_priority);
        SCOPED_TRACE(rival);
        bool rival_later = std::string(c.winner) == "ours";
        if (!rival_later) {
            ASSERT_EQ(run(rival), ok(""));
        }
        (Tcl::instance().*c.add)(name.c_str(), "ours");
        if (rival_later) {
            ASSERT_EQ(run(rival), ok(""));
        }
        EXPECT_EQ(run("option get . " + name + " {}"), ok(c.winner));
    }
}

/* read_option asks with the capitalised application name as class. */
TEST_F(Options, ReadOptionAsksForClassSetup)
{
    ASSERT_EQ(run("option add *Setup by-class; option add *Other other"),
              ok(""));
    EXPECT_STREQ(Tcl::instance().read_option("anything"), "by-class");
}

TEST_F(Options, EmptyAndMissingEntriesReadAsNull)
{
    Tcl::instance().add_user_option("blank", "");
    EXPECT_EQ(run("option get . blank {}"), ok(""));
    EXPECT_EQ(Tcl::instance().read_option("blank"), nullptr);
    EXPECT_EQ(Tcl::instance().read_option("missing"), nullptr);
}

/* Under a name that is neither the window's name nor its class. */
TEST_F(Options, TkDropsEntriesOfAnotherApplicationName)
{
    Tcl::init(interp, "other");
    Tcl::instance().add_user_option("dropped", "v");
    Tcl::instance().add_startup_option("dropped", "v");
    EXPECT_EQ(run("option get . dropped {}"), ok(""));
}

/*
 * A text that does not fit in the free part of the scratch buffer is
 * formed on the heap instead; the buffer is left alone.  (Tk itself cuts
 * name fields at 100 characters, so the texts stay below that.)
 */
TEST_F(Options, TextsLongerThanTheFreePartStillWork)
{
    std::string name(80, 'n');
    std::string application = "setup" + std::string(55, 'z');
    std::string pattern = "*S" + application.substr(1);
    ASSERT_EQ(run("option add " + pattern + " long-class"), ok(""));

    with_held(8150, [&] {
        Tcl &tcl = Tcl::instance();
        ASSERT_LT(tcl.bytes_free(), int(name.size()));
        tcl.buffer()[0] = '@';
        tcl.add_user_option(name.c_str(), "long-name");
        EXPECT_EQ(tcl.buffer()[0], '@');

        Tcl::init(interp, application.c_str());
        EXPECT_STREQ(tcl.read_option("x"), "long-class");
        EXPECT_EQ(tcl.buffer()[0], '@');
        Tcl::init(interp, "setup");

        EXPECT_STREQ(tcl.read_option(name.c_str()), "long-name");
        EXPECT_EQ(tcl.bytes_in_use(), 8150);
    });
    EXPECT_EQ(run("option get . " + name + " {}"), ok("long-name"));
}

}  // namespace
