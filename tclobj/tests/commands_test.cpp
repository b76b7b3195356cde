/*
 * commands_test.cpp --
 *
 *	The commands "new" and "delete" and the factories behind "new", on a
 *	bound interpreter in which the loader's register_all has made them
 *	commands.
 */

#include "support.h"

#include <cstring>
#include <memory>

namespace {

/* What the factories were asked, in order: "<factory>(<argument>)". */
std::vector<std::string> asked;

/*
 * A factory that makes a plain named object with a generated name; a
 * choosy one declines when the argument is the word "decline".
 */
class TestFactory : public Matcher {
public:
    TestFactory(const char *class_name, const char *label, bool choosy = false)
        : Matcher(class_name), label_(label), choosy_(choosy) {}

    TclObject *match(const char *argument) override
    {
        asked.push_back(std::string(label_) + "(" +
                        (argument == nullptr ? "null" : argument) + ")");
        if (choosy_ && argument != nullptr && std::string(argument) == "decline")
            return nullptr;
        return new TclObject();
    }

private:
    const char *label_;
    bool choosy_;
};

/* Factories are never destroyed and never leave their list, so each test
 * uses class names of its own. */
TestFactory foo_factory("foo", "foo");
TestFactory older_pair_factory("pair", "older");
TestFactory newer_pair_factory("pair", "newer", true);
TestFactory long_factory("long", "long");

class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        bind_new_interp("test");
        TclObject::register_all();
        asked.clear();
        ASSERT_EQ(listed_names(), "new delete");
    }

    void TearDown() override { EXPECT_EQ(listed_names(), "new delete"); }

    /* Runs "new ..." and expects an object; returns its name. */
    std::string create(const std::string &arguments)
    {
        Outcome outcome = run("new " + arguments);
        EXPECT_EQ(outcome.code, TCL_OK) << outcome.result;
        EXPECT_NE(TclObject::lookup(outcome.result.c_str()), nullptr)
            << "\"" << outcome.result << "\" is not a listed object";
        return outcome.result;
    }
};

TEST_F(Commands, WrongArgumentCounts)
{
    struct Case {
        const char *script;
        Outcome expected;
    } cases[] = {
        {"new", error("create: bad args")},
        {"new foo a b", error("create: bad args")},
        {"delete", error("delete: bad args")},
        {"delete a b", error("delete: bad args")},
        {"delete nosuchobject", error("delete: no such object")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(listed_names(), "new delete");
}

TEST_F(Commands, NewWithoutAFactoryCreatesNothing)
{
    EXPECT_EQ(run("new nofactoryhasthisname"), ok(""));
    EXPECT_EQ(run("new nofactoryhasthisname arg"), ok(""));
    EXPECT_EQ(listed_names(), "new delete");
}

/*
 * The factory is found without regard to case and gets the argument,
 * absent, present or empty; the object's class name is the caller's
 * text, seen in the object's default message.
 */
TEST_F(Commands, NewAsksTheFactoryAndNamesTheClassAsTheCallerWroteIt)
{
    struct Case {
        const char *arguments;
        const char *asked;
        const char *class_name;
    } cases[] = {
        {"Foo", "foo(null)", "Foo"},
        {"foo bar", "foo(bar)", "foo/bar"},
        {"FOO {}", "foo()", "FOO/"},
        {"foo {two words}", "foo(two words)", "foo/two words"},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        asked.clear();
        std::string name = create(c.arguments);
        EXPECT_EQ(asked, std::vector<std::string>{c.asked});
        EXPECT_EQ(name.compare(0, 2, "_o"), 0) << name;
        EXPECT_EQ(run(name),
                  error("test: \"" + std::string(c.class_name) + "\" (" +
                        name + "): requires additional args"));
        EXPECT_EQ(run("delete " + name), ok(""));
    }
}

/* The newer of two factories is asked first; the older only when it
 * declines. */
TEST_F(Commands, OlderFactoryGetsItsTurnWhenTheNewerDeclines)
{
    std::string name = create("pair decline");
    EXPECT_EQ(asked, (std::vector<std::string>{"newer(decline)", "older(decline)"}));
    EXPECT_EQ(run("delete " + name), ok(""));

    asked.clear();
    name = create("pair accept");
    EXPECT_EQ(asked, std::vector<std::string>{"newer(accept)"});
    EXPECT_EQ(run("delete " + name), ok(""));
}

TEST_F(Commands, NewAnswersWithTheNameOfACommandAndDeleteRemovesIt)
{
    std::string name = create("foo");
    EXPECT_TRUE(is_command(name.c_str()));
    EXPECT_EQ(run("delete " + name), ok(""));
    EXPECT_FALSE(is_command(name.c_str()));
    EXPECT_EQ(TclObject::lookup(name.c_str()), nullptr);
    EXPECT_EQ(run("delete " + name), error("delete: no such object"));
}

/* Only heap objects that a factory made may be freed by "delete". */
TEST_F(Commands, DeleteRefusesObjectsThatNewDidNotCreate)
{
    TclObject automatic("automatic");
    for (const char *name : {"new", "delete", "automatic"}) {
        EXPECT_EQ(run(std::string("delete ") + name),
                  error("delete: object was not created by new"))
            << name;
        EXPECT_NE(TclObject::lookup(name), nullptr) << name;
        EXPECT_TRUE(is_command(name)) << name;
    }
    std::string made = create("foo");
    EXPECT_EQ(run("delete " + made), ok(""));
}

/*
 * Class name and argument are cut to the 79 characters that the class-name
 * buffer holds, never in the middle of a character.
 */
TEST_F(Commands, LongClassNamesAreCutToTheBuffer)
{
    std::string a72(72, 'a'), a73(73, 'a');
    struct Case {
        std::string argument;
        std::string class_name;
    } cases[] = {
        {a73 + "b", "long/" + a73 + "b"},               /* 79: whole */
        {a73 + "bc", "long/" + a73 + "b"},              /* 80 */
        {a73 + std::string(500, 'c'), "long/" + a73 + "c"},
        {a73 + "\xc3\xa9", "long/" + a73},              /* 80 with é */
        {a72 + "\xc3\xa9", "long/" + a72 + "\xc3\xa9"},   /* 79 with é */
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument.size());
        ASSERT_LE(c.class_name.size(), 79u);
        std::string name = create("long {" + c.argument + "}");
        EXPECT_EQ(run(name),
                  error("test: \"" + c.class_name + "\" (" + name +
                        "): requires additional args"));
        EXPECT_EQ(run("delete " + name), ok(""));
    }
}

/* Without an argument the class name is not formed in the buffer. */
TEST_F(Commands, LongClassNameWithoutArgumentIsKeptWhole)
{
    std::string class_name = "LONG" + std::string(200, 'x');
    TestFactory *factory = new TestFactory(strdup(class_name.c_str()), "big");
    (void) factory;     /* listed for the rest of the process */
    std::string name = create(class_name);
    EXPECT_EQ(run(name), error("test: \"" + class_name + "\" (" + name +
                               "): requires additional args"));
    EXPECT_EQ(run("delete " + name), ok(""));
}

}  // namespace
