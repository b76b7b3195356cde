/*
 * objects_test.cpp --
 *
 *	Named objects on a bound interpreter: registration, lookup, removal
 *	from the list, the default command's messages, and commands that
 *	Tcl's "rename" moved.
 */

#include "support.h"

#include <algorithm>
#include <memory>

namespace {

/* reregister: runs TclObject::register_all from a script. */
int
reregister_command(ClientData, Tcl_Interp *, int, const char **)
{
    TclObject::register_all();
    return TCL_OK;
}

class NamedObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        interp = bind_new_interp("test");
        Tcl_CreateCommand(interp, "reregister", reregister_command, nullptr,
                          nullptr);
        ASSERT_EQ(listed_names(), "new delete");
    }

    /* Every test destroys what it made: the list is process-wide. */
    void TearDown() override { EXPECT_EQ(listed_names(), "new delete"); }

    Tcl_Interp *interp = nullptr;
};

/* Bound: a command at once, but a subclass's hook only on later
 * registrations. */
TEST_F(NamedObjects, ObjectMadeWhileBoundIsACommandAtOnce)
{
    Probe probe("made_bound");
    EXPECT_TRUE(is_command("made_bound"));
    EXPECT_EQ(probe.registered, 0);
    EXPECT_EQ(run("made_bound hello"), ok(""));
    EXPECT_EQ(probe.calls, 1);

    probe.set_name("renamed_bound");
    EXPECT_FALSE(is_command("made_bound"));
    EXPECT_TRUE(is_command("renamed_bound"));
    EXPECT_EQ(probe.registered, 1);

    TclObject::register_all();
    EXPECT_EQ(probe.registered, 2);
    EXPECT_EQ(run("renamed_bound x"), ok(""));
    EXPECT_EQ(probe.calls, 2);
}

TEST_F(NamedObjects, SetNameToTheCurrentNameKeepsTheCommand)
{
    Probe probe("same");
    probe.set_name(probe.name());
    EXPECT_STREQ(probe.name(), "same");
    EXPECT_EQ(run("same x"), ok(""));
    EXPECT_EQ(probe.calls, 1);
}

/* Newest first, every listed object, hooks each time. */
TEST_F(NamedObjects, RegisterAllWalksNewestFirstAndRunsHooksEachTime)
{
    std::vector<std::string> log;
    Probe first("first", &log), second("second", &log), third("third", &log);
    EXPECT_TRUE(log.empty());

    TclObject::register_all();
    TclObject::register_all();
    std::vector<std::string> once = {"register third", "register second",
                                     "register first"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(log, twice);
    EXPECT_TRUE(is_command("new"));
    EXPECT_TRUE(is_command("delete"));
}

/* A hook may construct an object; the running walk does not reach it. */
TEST_F(NamedObjects, HooksMayConstructObjects)
{
    struct Spawner : Probe {
        using Probe::Probe;
        void on_register() override { spawned.emplace_back(new Probe()); }
        void on_notify() override { spawned.emplace_back(new Probe()); }
        std::vector<std::unique_ptr<Probe>> spawned;
    } spawner("spawner");

    TclObject::register_all();
    ASSERT_EQ(spawner.spawned.size(), 1u);
    EXPECT_EQ(spawner.spawned[0]->registered, 0);

    TclObject::notify_all();
    ASSERT_EQ(spawner.spawned.size(), 2u);
    EXPECT_EQ(spawner.spawned[0]->notified, 1);
    EXPECT_EQ(spawner.spawned[1]->notified, 0);
}

TEST_F(NamedObjects, NotifyAllWalksNewestFirst)
{
    std::vector<std::string> log;
    Probe a("a", &log), b("b", &log);
    TclObject::notify_all();
    EXPECT_EQ(log, (std::vector<std::string>{"notify b", "notify a"}));
}

TEST_F(NamedObjects, LookupIsExactAndCaseSensitive)
{
    TclObject ten("obj10"), other("Other");
    struct Case {
        const char *name;
        TclObject *found;
    } cases[] = {
        {"obj10", &ten}, {"obj1", nullptr},  {"obj100", nullptr},
        {"OBJ10", nullptr}, {"Other", &other}, {"other", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TclObject::lookup(c.name), c.found) << c.name;
}

/*
 * Two objects of one name: lookup finds the newer; register_all leaves
 * the command with the older (created last); destroying either deletes
 * that one command, and the other stays listed.
 */
TEST_F(NamedObjects, TwoObjectsOfOneName)
{
    for (bool destroy_newer : {true, false}) {
        SCOPED_TRACE(destroy_newer ? "destroying the newer"
                                   : "destroying the older");
        auto older = std::make_unique<Probe>("twin");
        auto newer = std::make_unique<Probe>("twin");
        EXPECT_EQ(TclObject::lookup("twin"), newer.get());

        TclObject::register_all();
        EXPECT_EQ(run("twin x"), ok(""));
        EXPECT_EQ(older->calls, 1);
        EXPECT_EQ(newer->calls, 0);

        std::unique_ptr<Probe> &kept = destroy_newer ? older : newer;
        (destroy_newer ? newer : older).reset();
        EXPECT_FALSE(is_command("twin"));
        EXPECT_EQ(TclObject::lookup("twin"), kept.get());
    }
}

TEST_F(NamedObjects, DestroyingAnyObjectKeepsTheOthersInOrder)
{
    const char *names[] = {"a", "b", "c"};
    struct Case {
        int destroyed;          /* index into names: 0 is the oldest */
        const char *left;
    } cases[] = {
        {2, "b a new delete"},
        {1, "c a new delete"},
        {0, "c b new delete"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(names[c.destroyed]);
        std::unique_ptr<TclObject> objects[3];
        for (int i = 0; i < 3; i++)
            objects[i] = std::make_unique<TclObject>(names[i]);
        ASSERT_EQ(listed_names(), "c b a new delete");
        objects[c.destroyed].reset();
        EXPECT_EQ(listed_names(), c.left);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(is_command(names[i]), i != c.destroyed) << names[i];
    }
}

/*
 * The default command's three pieces.  Rows name the object (null for a
 * generated name), give it a class or not, may rename its command, and
 * invoke it; "%s" in the expectation stands for the object's name.
 */
TEST_F(NamedObjects, DefaultCommandMessages)
{
    struct Case {
        const char *name;
        const char *class_name;
        const char *renamed_to;
        const char *words;      /* after the command word */
        const char *expected;
    } cases[] = {
        {"plain", nullptr, nullptr, "", "test: plain: requires additional args"},
        {"plain", nullptr, nullptr, " a b", "test: plain: no such method (a)"},
        {"plain", "Cls", nullptr, " a", "test: plain: no such method (a)"},
        {"_ogiven", "Cls", nullptr, " x", "test: \"Cls\" (_ogiven): no such method (x)"},
        {"_ogiven", nullptr, nullptr, " x", "test: _ogiven: no such method (x)"},
        {nullptr, "foo/bar", nullptr, "", "test: \"foo/bar\" (%s): requires additional args"},
        {nullptr, nullptr, nullptr, "", "test: %s: requires additional args"},
        {"", nullptr, nullptr, " x", "test: : no such method (x)"},
        {nullptr, "Cls", "moved", " x", "test: moved: no such method (x)"},
        {"plain", "Cls", "_omoved", "", "test: \"Cls\" (_omoved): requires additional args"},
    };

    for (const Case &c : cases) {
        TclObject object(c.name);
        SCOPED_TRACE(std::string("object ") + object.name());
        if (c.class_name != nullptr)
            object.set_class(c.class_name);
        std::string word = object.name();
        if (c.renamed_to != nullptr) {
            ASSERT_EQ(run("rename {" + word + "} " + c.renamed_to), ok(""));
            word = c.renamed_to;
        }
        char expected[200];
        snprintf(expected, sizeof expected, c.expected, object.name());
        EXPECT_EQ(run("{" + word + "}" + c.words), error(expected));
        EXPECT_EQ(Tcl::instance().bytes_in_use(), 0);
    }
}

/*
 * A message longer than the free part of the scratch buffer is cut to
 * fit, at a character boundary, and still begins at the buffer pointer,
 * which stays put.  "test: long: no such method (abc)" has 32 bytes.
 */
TEST_F(NamedObjects, DefaultMessageIsCutToTheFreePart)
{
    TclObject object("long");
    struct Case {
        int free_bytes;
        const char *argument;
        const char *expected;
    } cases[] = {
        {33, "abc", "test: long: no such method (abc)"},
        {32, "abc", "test: long: no such method (abc"},
        {12, "abc", "test: long:"},
        {1, "abc", ""},
        /* "é" is two bytes: 28 + 2 + 1 would be needed for the first. */
        {30, "\xc3\xa9\xc3\xa9", "test: long: no such method ("},
        {31, "\xc3\xa9\xc3\xa9", "test: long: no such method (\xc3\xa9"},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.free_bytes);
        with_held(8192 - c.free_bytes, [&] {
            Tcl &tcl = Tcl::instance();
            ASSERT_EQ(tcl.bytes_free(), c.free_bytes);
            char *start = tcl.buffer();
            EXPECT_EQ(run(std::string("long ") + c.argument), error(c.expected));
            EXPECT_EQ(tcl.buffer(), start);
            EXPECT_STREQ(start, c.expected);
        });
    }
}

/*
 * Whatever happened to the object's commands in Tcl beforehand, after
 * the object is destroyed none of the names leads anywhere.
 */
TEST_F(NamedObjects, RenamedCommandsGoWithTheirObject)
{
    struct Case {
        const char *script;             /* run before the object is destroyed */
        std::vector<const char *> live; /* commands that reach it then */
    } cases[] = {
        {"rename obj moved", {"moved"}},
        {"rename obj moved; reregister", {"obj", "moved"}},
        {"rename obj moved; moved setname other", {"moved", "other"}},
        {"namespace eval ns {}; rename obj ::ns::moved", {"::ns::moved"}},
        {"rename obj {}", {}},
        {"rename obj a; rename a b; reregister; rename obj c; reregister",
         {"obj", "b", "c"}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        auto object = std::make_unique<Probe>("obj");
        ASSERT_EQ(run(c.script), ok(""));
        for (const char *name : c.live) {
            int calls = object->calls;
            EXPECT_EQ(run(std::string(name) + " ping"), ok("")) << name;
            EXPECT_EQ(object->calls, calls + 1) << name;
        }
        EXPECT_EQ(TclObject::lookup(object->name()), object.get());

        object.reset();
        for (const char *name : {"obj", "moved", "other", "::ns::moved", "a", "b", "c"})
            EXPECT_FALSE(is_command(name)) << name;
        EXPECT_EQ(run("moved ping"), error("invalid command name \"moved\""));
    }
}

/* A command created in an interpreter that is no longer bound. */
TEST_F(NamedObjects, CommandsInAnEarlierInterpreterGoWithTheirObject)
{
    auto object = std::make_unique<Probe>("early");
    Tcl_Interp *earlier = interp;
    bind_new_interp("test");
    ASSERT_EQ(Tcl_Eval(earlier, "early ping"), TCL_OK);
    EXPECT_EQ(object->calls, 1);

    object.reset();
    Tcl_CmdInfo info;
    EXPECT_EQ(Tcl_GetCommandInfo(earlier, "early", &info), 0);
}

/*
 * A delete trace that destroys the object while Tcl deletes its command.
 * Until Tcl has finished, the command still exists for C code that holds
 * its procedure and client data; such a call must not reach the object.
 */
TEST_F(NamedObjects, ObjectDestroyedFromItsCommandsDeleteTrace)
{
    static std::unique_ptr<Probe> object;
    static Tcl_CmdInfo held;
    static Outcome late_call;
    object = std::make_unique<Probe>("traced");
    ASSERT_NE(Tcl_GetCommandInfo(interp, "traced", &held), 0);
    Tcl_CreateCommand(interp, "destroy_traced",
                      [](ClientData, Tcl_Interp *interp, int, const char **) {
                          object.reset();
                          const char *words[] = {"moved", "ping", nullptr};
                          int code = held.proc(held.clientData, interp, 2, words);
                          late_call = {code, Tcl_GetStringResult(interp)};
                          Tcl_ResetResult(interp);
                          return TCL_OK;
                      },
                      nullptr, nullptr);
    ASSERT_EQ(run("rename traced moved; "
                  "trace add command moved delete {apply {args destroy_traced}}"),
              ok(""));
    EXPECT_EQ(run("rename moved {}"), ok(""));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(late_call, error("object has been deleted"));
    EXPECT_FALSE(is_command("moved"));
}

/* destroy NAME...: destroys the newest object of each name, made by new. */
int
destroy_command(ClientData, Tcl_Interp *, int argc, const char **argv)
{
    for (int i = 1; i < argc; i++)
        delete TclObject::lookup(argv[i]);
    return TCL_OK;
}

/*
 * A delete trace on x's command destroys x, and perhaps the object after
 * it on the list, while x's command is made anew: register_all replaces
 * it, set_name deletes it first.  Nothing is then made for x or touched
 * of it, the walk goes on past what was destroyed, and the other objects
 * keep their commands.  Each case runs in a child, since the fault is a
 * crash.
 */
TEST_F(NamedObjects, ObjectDestroyedWhileItsCommandIsMadeAnew)
{
    struct Case {
        const char *new_name;   /* for set_name; null for register_all */
        const char *destroyed;  /* by the trace */
        const char *left;       /* listed afterwards */
        std::vector<std::string> commands;
    } cases[] = {
        {nullptr, "x", "newer older new delete",
         {"newer", "older", "new", "delete"}},
        {nullptr, "x older", "newer new delete", {"newer", "new", "delete"}},
        {"x", "x", "newer older new delete", {"newer", "older"}},
        {"y", "x", "newer older new delete", {"newer", "older"}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.new_name ? "set_name " : "register_all") +
                     (c.new_name ? c.new_name : "") + ", destroying " +
                     c.destroyed);
        in_child([&] {
            Tcl_CreateCommand(interp, "destroy", destroy_command, nullptr,
                              nullptr);
            new Probe("older");
            TclObject *x = new Probe("x");
            new Probe("newer");
            ASSERT_EQ(run(std::string("trace add command x delete "
                                      "{apply {args {destroy ") +
                          c.destroyed + "}}}"),
                      ok(""));

            if (c.new_name == nullptr)
                TclObject::register_all();
            else
                x->set_name(c.new_name);

            EXPECT_EQ(listed_names(), c.left);
            for (const char *name : {"newer", "x", "y", "older", "new", "delete"}) {
                bool listed = std::find(c.commands.begin(), c.commands.end(),
                                        name) != c.commands.end();
                EXPECT_EQ(is_command(name), listed) << name;
            }
            for (const char *name : {"newer", "older"}) {
                auto *probe = static_cast<Probe *>(TclObject::lookup(name));
                if (probe == nullptr)
                    continue;
                EXPECT_EQ(probe->registered, c.new_name ? 0 : 1) << name;
                EXPECT_EQ(run(std::string(name) + " ping"), ok("")) << name;
                EXPECT_EQ(probe->calls, 1) << name;
            }
            EXPECT_EQ(run("destroy newer older"), ok(""));
            EXPECT_EQ(listed_names(), "new delete");
        });
    }
}

/* new thing NAME: a probe of that name, which "delete" may destroy. */
class ThingFactory : public Matcher {
public:
    ThingFactory() : Matcher("thing") {}
    TclObject *match(const char *name) override { return new Probe(name); }
} thing_factory;

/*
 * A delete trace meets x, made by "new thing x", in the middle of a call
 * on it: "delete x" destroying it (through the command of its name, or
 * one that "rename" moved), or its command being made anew in place of
 * a traced one (register_all, set_name) while the trace registers x
 * again.  An object being destroyed is no longer found, so the trace's
 * "delete x" fails; the replacing call's command takes the place, and
 * x's hook runs once.  Afterwards list and commands agree, and a fresh
 * x can be made.  Each case runs in a child, since the fault is a
 * crash.
 */
TEST_F(NamedObjects, TraceMeetsAnObjectBeingDestroyedOrRegistered)
{
    struct Case {
        const char *prepare;    /* after "new thing x" */
        const char *traced;     /* the command that carries the trace */
        const char *in_trace;   /* run by the trace, caught */
        const char *action;
        const char *caught;     /* the trace's code and result */
        const char *left;       /* x's name afterwards; null when gone */
    } cases[] = {
        {"", "x", "delete x", "delete x", "1 {delete: no such object}", nullptr},
        {"rename x y", "y", "delete x", "delete x", "1 {delete: no such object}",
         nullptr},
        {"", "x", "reregister", "reregister", "0 {}", "x"},
        {"proc y {} {}", "y", "reregister", "x setname y", "0 {}", "y"},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.prepare) + (*c.prepare ? "; " : "") +
                     "trace on " + c.traced + " runs " + c.in_trace +
                     "; " + c.action);
        in_child([&] {
            TclObject::register_all();
            ASSERT_EQ(run("new thing x"), ok("x"));
            ASSERT_EQ(run(c.prepare), ok(""));
            ASSERT_EQ(run(std::string("trace add command ") + c.traced +
                          " delete {apply {args {lappend ::caught [catch {" +
                          c.in_trace + "} message] $message}}}"),
                      ok(""));

            EXPECT_EQ(run(c.action), ok(""));
            EXPECT_EQ(run("set ::caught"), ok(c.caught));
            if (c.left != nullptr) {
                std::string left = c.left;
                EXPECT_EQ(listed_names(), left + " new delete");
                auto *x = static_cast<Probe *>(TclObject::lookup(c.left));
                ASSERT_NE(x, nullptr);
                EXPECT_EQ(x->registered, 1);
                int calls = x->calls;
                EXPECT_EQ(run(left + " ping"), ok(""));
                EXPECT_EQ(x->calls, calls + 1);
                /*
                 * A command of x that Tcl dropped without telling x would
                 * leave x a stale token: once x's live command is gone
                 * and another takes its storage, destroying x would
                 * delete that one.
                 */
                ASSERT_EQ(run("rename " + left + " {}"), ok(""));
                ASSERT_EQ(run("proc bystander {} {}"), ok(""));
                EXPECT_EQ(run("delete " + left), ok(""));
                EXPECT_TRUE(is_command("bystander"));
            }
            EXPECT_EQ(listed_names(), "new delete");
            EXPECT_FALSE(is_command("x"));
            EXPECT_FALSE(is_command("y"));

            EXPECT_EQ(run("new thing x"), ok("x"));
            auto *fresh = static_cast<Probe *>(TclObject::lookup("x"));
            ASSERT_NE(fresh, nullptr);
            EXPECT_EQ(run("x ping"), ok(""));
            EXPECT_EQ(fresh->calls, 1);
            EXPECT_EQ(listed_names(), "x new delete");
            EXPECT_EQ(run("delete x"), ok(""));
            EXPECT_EQ(listed_names(), "new delete");
        });
    }
}

/* Removing the command in Tcl leaves the object alive and listed. */
TEST_F(NamedObjects, CommandRemovedInTclLeavesTheObjectListed)
{
    Probe probe("removed");
    ASSERT_EQ(run("rename removed {}"), ok(""));
    EXPECT_EQ(TclObject::lookup("removed"), &probe);
    TclObject::register_all();
    EXPECT_EQ(run("removed x"), ok(""));
    EXPECT_EQ(probe.calls, 1);
}

}  // namespace
