/*
 * fresh_test.cpp --
 *
 *	What the layer does from the start of a process: the state that its
 *	static initialisation leaves, generated names, objects made before an
 *	interpreter is bound, and the loader.  The test process itself never
 *	touches the layer; every test runs in a forked child, which thus
 *	starts as a fresh program does.
 */

#include "support.h"

#include <memory>

namespace {

TEST(FreshProcess, StaticInitialisationListsNewThenDeleteUnbound)
{
    in_child([] {
        EXPECT_TRUE(Tcl::instance().unbound());
        EXPECT_EQ(Tcl::instance().interp(), nullptr);
        EXPECT_EQ(Tcl::instance().application(), nullptr);
        EXPECT_EQ(Tcl::instance().bytes_in_use(), 0);
        EXPECT_EQ(listed_names(), "new delete");
    });
}

/* As in setup: bound after the command objects exist, loader never run. */
TEST(FreshProcess, BindingAloneMakesNeitherNewNorDeleteACommand)
{
    in_child([] {
        Tcl::init("setup");
        EXPECT_FALSE(Tcl::instance().unbound());
        EXPECT_STREQ(Tcl::instance().application(), "setup");
        EXPECT_FALSE(is_command("new"));
        EXPECT_FALSE(is_command("delete"));

        TclObject::register_all();
        EXPECT_EQ(run("new"), error("create: bad args"));
        EXPECT_EQ(run("delete"), error("delete: bad args"));
    });
}

TEST(FreshProcess, GeneratedNamesCountFromZero)
{
    in_child([] {
        TclObject first, second;
        TclObject given("given");
        TclObject third;
        TclObject empty("");
        EXPECT_STREQ(first.name(), "_o0");
        EXPECT_STREQ(second.name(), "_o1");
        EXPECT_STREQ(given.name(), "given");
        EXPECT_STREQ(third.name(), "_o2");
        EXPECT_STREQ(empty.name(), "");
        EXPECT_EQ(listed_names(), " _o2 given _o1 _o0 new delete");
    });
}

/*
 * Unbound, objects are only named and listed; binding registers nothing;
 * register_all makes each a command, newest first, its hook run each time.
 */
TEST(FreshProcess, ObjectsMadeBeforeBindingWaitForRegisterAll)
{
    in_child([] {
        std::vector<std::string> log;
        Probe older("older", &log);
        auto renamed = std::make_unique<Probe>("old_name", &log);
        renamed->set_name("new_name");
        { Probe gone("gone", &log); }
        Probe newer("newer", &log);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(listed_names(), "newer new_name older new delete");

        bind_new_interp("test");
        for (const char *name : {"older", "new_name", "newer", "old_name", "gone"})
            EXPECT_FALSE(is_command(name)) << name;

        TclObject::register_all();
        EXPECT_EQ(log, (std::vector<std::string>{"register newer", "register new_name",
                                                 "register older"}));
        for (const char *name : {"older", "new_name", "newer", "new", "delete"})
            EXPECT_TRUE(is_command(name)) << name;
        EXPECT_FALSE(is_command("old_name"));

        renamed.reset();
        EXPECT_FALSE(is_command("new_name"));
        EXPECT_EQ(run("older x"), ok(""));
        EXPECT_EQ(older.calls, 1);
    });
}

/* A record of what the loader's scripts did, in the order they ran. */
std::string
order()
{
    const char *value = Tcl_GetVar(Tcl::instance().interp(), "order",
                                   TCL_GLOBAL_ONLY);
    return value == nullptr ? "(unset)" : value;
}

void
bind_for_loader()
{
    bind_new_interp("test");
    ASSERT_EQ(run("set ::order {}; proc tkerror {msg} {lappend ::order \"report: $msg\"}"),
              ok(""));
}

TEST(Loader, EmptyListRegistersTheObjectsAndEvaluatesNothing)
{
    in_child([] {
        std::vector<std::string> log;
        Probe probe("probe", &log);
        bind_for_loader();
        EmbeddedScript::load_all();
        EXPECT_EQ(log, std::vector<std::string>{"register probe"});
        EXPECT_TRUE(is_command("new"));
        EXPECT_TRUE(is_command("delete"));
        EXPECT_EQ(order(), "");
    });
}

/* Within a level the newest record first; levels in ascending order. */
TEST(Loader, ThreeScriptExample)
{
    in_child([] {
        EmbeddedScript first(0, "lappend ::order first");
        EmbeddedScript second(0, "lappend ::order second");
        EmbeddedScript third(1, "lappend ::order third");
        bind_for_loader();
        EmbeddedScript::load_all();
        EXPECT_EQ(order(), "second first third");
    });
}

/* The scripts find "new" and "delete" already commands. */
TEST(Loader, ScriptsRunAfterTheObjectsAreRegistered)
{
    in_child([] {
        EmbeddedScript uses_new(0, "lappend ::order [catch {new} msg] $msg");
        bind_for_loader();
        EmbeddedScript::load_all();
        EXPECT_EQ(order(), "1 {create: bad args}");
    });
}

TEST(Loader, LevelTwoOnly)
{
    in_child([] {
        EmbeddedScript two(2, "lappend ::order two");
        bind_for_loader();
        EXPECT_TRUE(EmbeddedScript::load(0));
        EXPECT_TRUE(EmbeddedScript::load(1));
        EXPECT_EQ(order(), "");
        EXPECT_FALSE(EmbeddedScript::load(2));
        EXPECT_EQ(order(), "two");
        EXPECT_FALSE(EmbeddedScript::load(3));

        run("set ::order {}");
        EmbeddedScript::load_all();
        EXPECT_EQ(order(), "two");
    });
}

/* Negative levels: only an explicit load reaches them. */
TEST(Loader, NegativeLevel)
{
    in_child([] {
        EmbeddedScript negative(-1, "lappend ::order negative");
        bind_for_loader();
        EXPECT_FALSE(EmbeddedScript::load(-1)) << "no level above -1 yet";
        EXPECT_EQ(order(), "negative");

        EmbeddedScript zero(0, "lappend ::order zero");
        run("set ::order {}");
        EmbeddedScript::load_all();
        EXPECT_EQ(order(), "zero");
        EXPECT_TRUE(EmbeddedScript::load(-1));
        EXPECT_EQ(order(), "zero negative");
    });
}

/* A failure is reported and the walk goes on, in its level and the next. */
TEST(Loader, FailingScriptDoesNotStopTheOthers)
{
    in_child([] {
        EmbeddedScript later(0, "lappend ::order later");
        EmbeddedScript failing(0, "lappend ::order failing; error boom");
        EmbeddedScript next_level(1, "lappend ::order next-level");
        bind_for_loader();
        EmbeddedScript::load_all();
        EXPECT_EQ(order(), "failing {report: test: lappend ::order failing; "
                           "error boom} later next-level");
    });
}

/* With nothing to evaluate in, the loader does nothing. */
TEST(Loader, UnboundLoaderDoesNothing)
{
    in_child([] {
        EmbeddedScript script(0, "set ::ran 1");
        std::vector<std::string> log;
        Probe probe("probe", &log);
        EXPECT_FALSE(EmbeddedScript::load(0));
        EmbeddedScript::load_all();
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(Tcl::instance().unbound());

        bind_new_interp("test");
        EXPECT_EQ(run("info exists ::ran"), ok("0"));
        EmbeddedScript::load_all();
        EXPECT_EQ(run("set ::ran"), ok("1"));
        EXPECT_EQ(log, std::vector<std::string>{"register probe"});
    });
}

/*
 * The static destruction at process end: a helper program registers
 * "new" and "delete" and reports, from Tcl delete traces, each command's
 * deletion with the list as it stands then.  An object leaves the list
 * before its command goes.
 */
TEST(ProcessEnd, NewIsDestroyedBeforeDelete)
{
    const char *expected =
        "main ends\n"
        "deleted ::new; listed: delete\n"
        "deleted ::delete; listed:\n";

    for (const char *ending : {"return", "exit", "tcl-exit"}) {
        SCOPED_TRACE(ending);
        std::string command = std::string("'") + EXIT_ORDER_PROGRAM + "' " + ending;
        FILE *out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char chunk[256];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, out)) > 0)
            text.append(chunk, n);
        int status = pclose(out);
        EXPECT_EQ(text, expected);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

}  // namespace
