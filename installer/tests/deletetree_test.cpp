/*
 * deletetree_test.cpp --
 *
 *	Tests of the Tcl command DeleteTree in a plain Tcl interpreter
 *	(no Tk): its usage errors, the forms of its results and error codes
 *	as the installer script reads them, and paths in the system
 *	encoding.
 */

#include "remover_support.h"

#include "deletetree.h"

#include <tcl.h>

namespace {

using namespace remover_test;

/* An interpreter with DeleteTree and nothing of the installer. */
class DeleteTreeCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Tcl_FindExecutable(nullptr); }

    void SetUp() override
    {
        interp_ = Tcl_CreateInterp();
        ASSERT_EQ(Deletetree_Init(interp_), TCL_OK);
        set("base", dir_.path());
    }
    void TearDown() override { Tcl_DeleteInterp(interp_); }

    void set(const char *name, const std::string &value)
    {
        Tcl_SetVar2Ex(interp_, name, nullptr,
                      Tcl_NewStringObj(value.data(), int(value.size())), 0);
    }

    /* The script's outcome: its result, prefixed with "error: " for an
     * error. */
    std::string run(const std::string &script)
    {
        int code = Tcl_EvalEx(interp_, script.c_str(), -1, TCL_EVAL_GLOBAL);
        std::string result = Tcl_GetStringResult(interp_);
        return code == TCL_OK ? result : "error: " + result;
    }

    TempDir dir_;
    Tcl_Interp *interp_ = nullptr;
};

struct UsageCase {
    const char *script;
    const char *error;
};

const UsageCase usage_cases[] = {
    {"DeleteTree", "wrong # args: should be \"DeleteTree judge|delete PATH DOOMED KEPT ?IDENTITY?\""},
    {"DeleteTree remove $base/old $base/old {}",
     "bad subcommand \"remove\": must be delete or judge"},
    {"DeleteTree judge $base/old $base/old",
     "wrong # args: should be \"DeleteTree judge PATH DOOMED KEPT\""},
    {"DeleteTree judge $base/old $base/old {} {}",
     "wrong # args: should be \"DeleteTree judge PATH DOOMED KEPT\""},
    {"DeleteTree delete $base/old $base/old {}",
     "wrong # args: should be \"DeleteTree delete PATH DOOMED KEPT IDENTITY\""},
    {"DeleteTree judge $base/old $base/old {{1 2}}", "missing value to go with key"},
    {"DeleteTree judge $base/old $base/old {{1 2 3} home}",
     "expected an identity {dev ino} but got \"1 2 3\""},
    {"DeleteTree judge $base/old $base/old {{1 x} home}",
     "expected an identity {dev ino} but got \"1 x\""},
    {"DeleteTree judge $base/old $base/old {{1 2} kit}",
     "bad kept kind \"kit\": must be home or items"},
    {"DeleteTree delete $base/old $base/old {{1 2} kit} {1 2}",
     "bad kept kind \"kit\": must be home or items"},
    {"DeleteTree delete $base/old $base/old {} {1}",
     "expected an identity {dev ino} but got \"1\""},
    {"DeleteTree delete $base/old $base/old {} {}",
     "expected an identity {dev ino} but got \"\""},
};

/* Wrong usage raises an error and touches nothing. */
TEST_F(DeleteTreeCommand, UsageErrors)
{
    make_dir(dir_ / "old");
    make_file(dir_ / "old/f");
    std::string before = snapshot(dir_.path());
    for (const UsageCase &c : usage_cases)
        EXPECT_EQ(run(c.script), std::string("error: ") + c.error) << c.script;
    EXPECT_EQ(snapshot(dir_.path()), before);
}

/* The verdict, an empty detail and the identity as "file lstat" gives
 * it; kept identities as the script forms them from "file lstat". */
TEST_F(DeleteTreeCommand, JudgeResults)
{
    make_dir(dir_ / "old");
    make_dir(dir_ / "old/doc");
    make_link("doc", dir_ / "old/doclink");
    EXPECT_EQ(run("file lstat $base/old st; set id [list $st(dev) $st(ino)]\n"
                  "expr {[DeleteTree judge $base/old $base/old {}] eq [list ok {} $id]}"),
              "1");
    EXPECT_EQ(run("file lstat $base/old/doclink st\n"
                  "lrange [DeleteTree judge $base/old/ $base/old"
                  " [dict create [list $st(dev) $st(ino)] items]] 0 1"),
              "items {}");
    EXPECT_EQ(run("file lstat $base/old/doc st\n"
                  "lrange [DeleteTree judge $base/old $base/old"
                  " [dict create {1 1} items [list $st(dev) $st(ino)] home]] 0 1"),
              "home {}");
    /* The typed path with "~" expanded, and then as the kernel reads it. */
    EXPECT_EQ(run("set env(HOME) $base/old/doc\n"
                  "lindex [DeleteTree judge ~/.. $base/old {}] 0"),
              "ok");
    EXPECT_EQ(run("lindex [DeleteTree judge $base/old/doclink/.. $base/old {}] 0"), "ok");
    EXPECT_EQ(run("set r [DeleteTree judge $base/gone $base/gone {}]\n"
                  "list [llength $r] [lindex $r 0] [lindex $r 2]"),
              "3 unresolved {}");
    EXPECT_EQ(run("lindex [DeleteTree judge ~no-such-user-here/x $base/old {}] 0"),
              "unresolved");
    EXPECT_TRUE(exists(dir_ / "old/doc"));
}

/* The delete returns nothing when the tree is gone, and an error that
 * names the entry and the reason when it stops. */
TEST_F(DeleteTreeCommand, DeleteResults)
{
    make_dir(dir_ / "old");
    make_dir(dir_ / "old/kept");
    make_dir(dir_ / "other");
    make_file(dir_ / "other/f");
    EXPECT_EQ(run("file lstat $base/old/kept st\n"
                  "set kept [dict create [list $st(dev) $st(ino)] items]\n"
                  "set id [lindex [DeleteTree judge $base/old $base/old {}] 2]\n"
                  "DeleteTree delete $base/old $base/old $kept $id"),
              "error: cannot delete \"" + dir_.path() + "/old/kept\": is kept");
    EXPECT_TRUE(exists(dir_ / "old/kept"));
    EXPECT_EQ(run("DeleteTree delete $base/old $base/old {} "
                  "[lindex [DeleteTree judge $base/other $base/other {}] 2]"),
              "error: cannot delete \"" + dir_.path() + "/old\": is no longer what was judged");
    EXPECT_TRUE(exists(dir_ / "old/kept"));
    EXPECT_EQ(run("DeleteTree delete $base/old $base/old {} $id"), "");
    EXPECT_FALSE(exists(dir_ / "old"));
    EXPECT_TRUE(exists(dir_ / "other/f"));
}

/* A delete that fails says in its error code how many entries it deleted
 * before it stopped: none when it is refused at once.  Wrong usage is
 * an error of another kind. */
TEST_F(DeleteTreeCommand, DeleteErrorCodes)
{
    make_dir(dir_ / "old");
    make_dir(dir_ / "old/kept");
    make_file(dir_ / "old/kept/f");
    make_dir(dir_ / "other");
    const struct {
        const char *script;
        const char *code;
    } cases[] = {
        {"file lstat $base/old/kept st\n"
         "DeleteTree delete $base/old $base/old [dict create [list $st(dev) $st(ino)] items] $id",
         "DELETETREE STOPPED 0"},
        {"DeleteTree delete $base/old $base/old {} "
         "[lindex [DeleteTree judge $base/other $base/other {}] 2]",
         "DELETETREE STOPPED 0"},
        {"DeleteTree delete $base/gone $base/gone {} $id", "DELETETREE STOPPED 0"},
        {"DeleteTree delete ~no-such-user-here/x $base/old {} $id", "DELETETREE STOPPED 0"},
        {"DeleteTree delete $base/old $base/old {{1 2} kit} $id", "TCL LOOKUP INDEX"},
    };
    std::string before = snapshot(dir_.path());
    for (const auto &c : cases)
        EXPECT_EQ(run(std::string("set id [lindex [DeleteTree judge $base/old $base/old {}] 2]\n"
                                  "catch {") + c.script + "} message options\n"
                      "lrange [dict get $options -errorcode] 0 2"),
                  c.code)
            << c.script;
    EXPECT_EQ(snapshot(dir_.path()), before);
}

/*
 * A delete stopped part way counts what went.  The directory is large
 * enough to be walked in the order of its inode numbers, and its entry
 * of the highest number is kept: every other goes before the delete
 * stops there.
 */
TEST_F(DeleteTreeCommand, DeleteStoppedPartWayCountsWhatWent)
{
    make_dir(dir_ / "old");
    make_files(dir_ / "old", 10001);
    std::string last;
    ino_t highest = 0;
    for (int i = 0; i < 10001; i++) {
        char name[32];
        snprintf(name, sizeof name, "file-%05d", i);
        struct stat st;
        ASSERT_EQ(lstat((dir_ / "old/" + name).c_str(), &st), 0);
        if (st.st_ino > highest) {
            highest = st.st_ino;
            last = name;
        }
    }
    set("last", last);
    EXPECT_EQ(run("file lstat $base/old/$last st\n"
                  "set kept [dict create [list $st(dev) $st(ino)] items]\n"
                  "set id [lindex [DeleteTree judge $base/old $base/old {}] 2]\n"
                  "list [catch {DeleteTree delete $base/old $base/old $kept $id} message options]"
                  " $message [dict get $options -errorcode]"),
              "1 {cannot delete \"" + dir_.path() + "/old/" + last +
                  "\": is kept} {DELETETREE STOPPED 10000}");
    EXPECT_EQ(count_entries(dir_ / "old"), 1u);
    EXPECT_TRUE(exists(dir_ / "old/" + last));
}

/*
 * Under a system encoding that is not UTF-8 (the C locale's ISO 8859-1),
 * the name caf\351 reaches DeleteTree as the text "caf\u00e9", as Tcl's
 * file commands give it: judged and deleted as that directory, while the
 * one named by the same text in UTF-8 stays.
 */
TEST_F(DeleteTreeCommand, PathInTheSystemEncoding)
{
    make_dir(dir_ / "caf\351");
    make_file(dir_ / "caf\351/menu");
    make_dir(dir_ / "caf\303\251");
    make_file(dir_ / "caf\303\251/other");
    EXPECT_EQ(run("set saved [encoding system]\n"
                  "encoding system iso8859-1\n"
                  "try {\n"
                  "    set path $base/caf\\u00e9\n"
                  "    set judged [DeleteTree judge $path $path {}]\n"
                  "    list [lrange $judged 0 1]"
                  " [catch {DeleteTree delete $path $path {} [lindex $judged 2]} message]"
                  " [file exists $path]\n"
                  "} finally {\n"
                  "    encoding system $saved\n"
                  "}"),
              "{ok {}} 0 0");
    EXPECT_FALSE(exists(dir_ / "caf\351"));
    EXPECT_TRUE(exists(dir_ / "caf\303\251/other"));
}

/* The entry that cannot be deleted, its bytes decoded for display. */
TEST_F(DeleteTreeCommand, DeniedEntryIsDecoded)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the tests do not run as root, so cannot become nobody";
    give_to_nobody(dir_.path());
    make_dir(dir_ / "old");
    give_to_nobody(dir_ / "old");
    make_dir(dir_ / "old/caf\351", 0555);
    give_to_nobody(dir_ / "old/caf\351");
    RUN_IN_CHILD([&] {
        become_nobody();
        EXPECT_EQ(run("lrange [DeleteTree judge $base/old $base/old {}] 0 1"
                      " ;# the name as Tcl's file commands decode it\n"),
                  run("list denied [file tail [glob -directory $base/old *]]"));
        EXPECT_EQ(run("string length [lindex [DeleteTree judge $base/old $base/old {}] 1]"),
                  "4");
    });
    EXPECT_TRUE(exists(dir_ / "old/caf\351"));
}

} // namespace
