/*
 * remover_test.cpp --
 *
 *	Tests of the remover on real trees: what the judging pass finds in
 *	trees that hold mounts, kept identities, odd and hidden names and
 *	entries that a plain user cannot delete; that a deletable tree goes
 *	whole, however deep, and that a refused one stays as it was; and
 *	that a change made between judging and deleting, or during the
 *	delete, never reaches outside the tree.
 */

#include "remover_support.h"

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <linux/fs.h>
#include <signal.h>

#include <vector>

namespace {

using namespace remover_test;
using remover::Identity;
using remover::Judgement;
using remover::Kept;
using remover::Pass;
using remover::Step;
using remover::Verdict;

/*
 * A case's directories: base (the test's own), top (base/old, the tree
 * judged), and outside (base/outside, which stands for everything
 * outside the tree: the home directory, the kit, other volumes).
 */
struct Layout {
    std::string base;
    std::string top;
    std::string outside;
    Kept kept;
};

enum class Runs { root, root_namespace, nobody, nobody_namespace };

struct TreeCase {
    const char *name;
    Runs runs;
    void (*build)(Layout &);
    /* The judgement as describe() gives it. */
    const char *expected;
    /* What a refused delete must leave as it was, relative to base: the
     * whole base where the refused entry is all that the tree holds. */
    const char *guard;
};

void
bind_mount(const std::string &source, const std::string &target)
{
    check_call(mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr),
               "bind " + source + " at " + target);
}

void
mount_tmpfs(const std::string &target)
{
    check_call(mount("remover-test", target.c_str(), "tmpfs", 0, "size=1m"),
               "tmpfs at " + target);
    make_file(target + "/on-tmpfs");
}

/* The outside: a directory of files and a file, both worth keeping. */
void
build_outside(Layout &l)
{
    make_dir(l.outside);
    make_dir(l.outside + "/docs");
    make_file(l.outside + "/docs/letter", "dear\n");
    make_file(l.outside + "/keep", "keep\n");
}

const TreeCase tree_cases[] = {
    {"hidden names, links and files", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_file(l.top + "/f");
         make_file(l.top + "/.hidden");
         make_dir(l.top + "/d");
         make_dir(l.top + "/d/.e");
         make_file(l.top + "/d/.e/x");
         make_link(l.outside + "/docs", l.top + "/to-docs");
         make_link("../outside/keep", l.top + "/d/to-keep");
         make_link("nowhere", l.top + "/dangling");
     },
     "ok", ""},
    {"names that are not UTF-8 and look-alike names", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/caf\351");
         make_file(l.top + "/caf\351/menu");
         make_dir(l.top + "/\377");
         make_file(l.top + "/\377/x");
         make_dir(l.top + "/\303\277");
         make_file(l.top + "/\303\277/x");
         make_file(l.top + "/\200\201");
     },
     "ok", ""},
    {"names that begin with ..", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_file(l.top + "/..x");
         make_file(l.top + "/...");
         make_dir(l.top + "/..config");
         make_file(l.top + "/..config/item");
     },
     "ok", ""},
    {"a kept file named ..x", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_file(l.top + "/..x");
         l.kept[identity_of(l.top + "/..x")] = Verdict::items;
     },
     "items", ""},
    {"a kept file at ..config/item", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/..config");
         make_file(l.top + "/..config/item");
         l.kept[identity_of(l.top + "/..config/item")] = Verdict::items;
     },
     "items", ""},
    {"a kept directory at .m", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/.m");
         make_file(l.top + "/.m/mine");
         l.kept[identity_of(l.top + "/.m")] = Verdict::home;
     },
     "home", ""},
    {"a kept directory at a/.b/c", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/a");
         make_dir(l.top + "/a/.b");
         make_dir(l.top + "/a/.b/c");
         l.kept[identity_of(l.top + "/a/.b/c")] = Verdict::items;
     },
     "items", ""},
    {"a kept file", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/d");
         make_file(l.top + "/d/item");
         l.kept[identity_of(l.top + "/d/item")] = Verdict::items;
     },
     "items", ""},
    {"a kept link", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/d");
         make_link(l.outside + "/keep", l.top + "/d/doclink");
         l.kept[identity_of(l.top + "/d/doclink")] = Verdict::items;
     },
     "items", ""},
    {"a kept directory named \\377 beside one named \\303\\277", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/\303\277");
         make_dir(l.top + "/\377");
         make_file(l.top + "/\377/kept");
         l.kept[identity_of(l.top + "/\377")] = Verdict::items;
     },
     "items", "old/\377"},
    {"a kept top", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_file(l.top + "/f");
         l.kept[identity_of(l.top)] = Verdict::home;
     },
     "home", ""},
    {"a link as the top, to a directory that holds a kept one", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_link(l.outside + "/docs", l.top);
         l.kept[identity_of(l.outside + "/docs/letter")] = Verdict::items;
     },
     "ok", ""},
    {"another user's sticky directory, as root", Runs::root,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/s", 01777);
         make_file(l.top + "/s/nobodys");
         give_to_nobody(l.top + "/s/nobodys");
         give_to_nobody(l.top + "/s");
     },
     "ok", ""},

    {"a bind mount of a directory of the same file system", Runs::root_namespace,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/data");
         bind_mount(l.outside + "/docs", l.top + "/data");
     },
     "mount", ""},
    {"a bind mount of a file", Runs::root_namespace,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_file(l.top + "/keep-here", "");
         bind_mount(l.outside + "/keep", l.top + "/keep-here");
     },
     "mount", ""},
    {"a tmpfs", Runs::root_namespace,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/t");
         mount_tmpfs(l.top + "/t");
     },
     "mount", ""},
    {"a top that is a mount", Runs::root_namespace,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_file(l.top + "/f");
         bind_mount(l.top, l.top);
     },
     "mount", ""},
    {"a mount at .m", Runs::root_namespace,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/.m");
         bind_mount(l.outside + "/docs", l.top + "/.m");
     },
     "mount", ""},
    {"a mount at a/.b/c", Runs::root_namespace,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/a");
         make_dir(l.top + "/a/.b");
         make_dir(l.top + "/a/.b/c");
         bind_mount(l.outside + "/docs", l.top + "/a/.b/c");
     },
     "mount", ""},
    {"a mount at \\377 beside a directory named \\303\\277", Runs::root_namespace,
     [](Layout &l) {
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/\303\277");
         make_dir(l.top + "/\377");
         bind_mount(l.outside + "/docs", l.top + "/\377");
     },
     "mount", "outside"},

    {"a write-protected directory", Runs::nobody,
     [](Layout &l) {
         give_to_nobody(l.base);
         make_dir(l.top);
         give_to_nobody(l.top);
         make_dir(l.top + "/ro");
         make_file(l.top + "/ro/f");
         give_to_nobody(l.top + "/ro/f");
         give_to_nobody(l.top + "/ro");
         check_call(chmod((l.top + "/ro").c_str(), 0555), "chmod ro");
     },
     "denied ro", ""},
    {"a top without search permission", Runs::nobody,
     [](Layout &l) {
         give_to_nobody(l.base);
         make_dir(l.top);
         make_dir(l.top + "/d");
         give_to_nobody(l.top + "/d");
         give_to_nobody(l.top);
         check_call(chmod(l.top.c_str(), 0600), "chmod top");
     },
     "denied", ""},
    {"a link to a private file in a write-protected directory", Runs::nobody,
     [](Layout &l) {
         give_to_nobody(l.base);
         make_dir(l.outside);
         give_to_nobody(l.outside);
         make_file(l.outside + "/secret", "secret\n", 0600);
         give_to_nobody(l.outside + "/secret");
         make_dir(l.top);
         give_to_nobody(l.top);
         make_dir(l.top + "/ro");
         make_link(l.outside + "/secret", l.top + "/ro/link");
         give_to_nobody(l.top + "/ro/link");
         give_to_nobody(l.top + "/ro");
         check_call(chmod((l.top + "/ro").c_str(), 0555), "chmod ro");
     },
     "denied ro", ""},
    {"a directory that cannot be read", Runs::nobody,
     [](Layout &l) {
         give_to_nobody(l.base);
         make_dir(l.top);
         give_to_nobody(l.top);
         make_dir(l.top + "/wx", 0333);
         give_to_nobody(l.top + "/wx");
     },
     "denied wx", ""},
    {"a file of another user in a sticky directory", Runs::nobody,
     [](Layout &l) {
         give_to_nobody(l.base);
         make_dir(l.top);
         give_to_nobody(l.top);
         make_dir(l.top + "/s", 01777);
         make_file(l.top + "/s/roots");
     },
     "denied s/roots", ""},
    {"a file of another user in the user's own sticky directory", Runs::nobody,
     [](Layout &l) {
         give_to_nobody(l.base);
         make_dir(l.top);
         give_to_nobody(l.top);
         make_dir(l.top + "/s", 01777);
         make_file(l.top + "/s/roots");
         give_to_nobody(l.top + "/s");
     },
     "ok", ""},
    {"a top in a directory that this user cannot write", Runs::nobody,
     [](Layout &l) {
         make_dir(l.top);
         give_to_nobody(l.top);
         make_file(l.top + "/f");
         give_to_nobody(l.top + "/f");
     },
     "denied", ""},
    {"a tree of the user's own", Runs::nobody,
     [](Layout &l) {
         give_to_nobody(l.base);
         make_dir(l.top);
         give_to_nobody(l.top);
         make_dir(l.top + "/d");
         give_to_nobody(l.top + "/d");
         make_file(l.top + "/d/f");
         give_to_nobody(l.top + "/d/f");
         make_link("/etc/passwd", l.top + "/d/l");
         give_to_nobody(l.top + "/d/l");
     },
     "ok", ""},
    {"a top without search permission that holds a bind mount",
     Runs::nobody_namespace,
     [](Layout &l) {
         give_to_nobody(l.base);
         build_outside(l);
         make_dir(l.top);
         make_dir(l.top + "/m");
         bind_mount(l.outside + "/docs", l.top + "/m");
         give_to_nobody(l.top);
         check_call(chmod(l.top.c_str(), 0600), "chmod top");
     },
     "denied", ""},
};

void
PrintTo(const TreeCase &c, std::ostream *out)
{
    *out << c.name;
}

class RemoverTree : public ::testing::TestWithParam<TreeCase> {};

/*
 * Judges the case's tree (which must change nothing), then deletes it
 * with the identity judged: a tree judged ok must be gone and the outside
 * as it was; any other must be refused again and its guard left as it
 * was.  Either way the delete counts the entries that went.
 */
TEST_P(RemoverTree, JudgedAndDeleted)
{
    const TreeCase &c = GetParam();
    TempDir dir;
    RUN_IN_CHILD([&] {
        bool as_nobody = c.runs == Runs::nobody || c.runs == Runs::nobody_namespace;
        if (as_nobody && geteuid() != 0)
            skip_child("the tests do not run as root, so cannot become nobody");
        if (c.runs == Runs::root_namespace || c.runs == Runs::nobody_namespace)
            enter_private_namespace();
        Layout l{dir.path(), dir / "old", dir / "outside", {}};
        c.build(l);
        if (::testing::Test::HasFailure())
            return;
        if (as_nobody)
            become_nobody();

        std::string before = snapshot(l.base);
        std::string outside_before = snapshot(l.outside);
        Judgement judgement = remover::judge(l.top, l.top, l.kept);
        EXPECT_EQ(describe(judgement), c.expected);
        EXPECT_TRUE(judgement.identity_known);
        EXPECT_EQ(judgement.identity, identity_of(l.top));
        EXPECT_EQ(snapshot(l.base), before) << "judging changed the tree";

        std::string guard = l.base + (*c.guard ? "/" : "") + c.guard;
        std::string guard_before = snapshot(guard);
        std::size_t entries_before = count_entries(l.top) + 1;
        std::string error;
        std::size_t deleted = 0;
        bool removed = remover::remove(l.top, l.top, l.kept, judgement.identity, &error,
                                       &deleted);
        std::size_t entries_after = exists(l.top) ? count_entries(l.top) + 1 : 0;
        EXPECT_EQ(deleted, entries_before - entries_after) << "the count of what went";
        if (judgement.verdict == Verdict::ok) {
            EXPECT_TRUE(removed) << error;
            EXPECT_FALSE(exists(l.top));
            EXPECT_EQ(snapshot(l.outside), outside_before);
        } else {
            EXPECT_FALSE(removed);
            EXPECT_NE(error.find(l.top), std::string::npos) << error;
            EXPECT_EQ(snapshot(guard), guard_before) << error;
        }
    });
}

/* A case's test name: its own name with every byte that GoogleTest does
 * not take in a name (all but letters and digits) made "_". */
template <typename Case>
std::string
case_name(const ::testing::TestParamInfo<Case> &info)
{
    std::string name;
    for (const char *p = info.param.name; *p != '\0'; p++)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Trees, RemoverTree, ::testing::ValuesIn(tree_cases),
                         case_name<TreeCase>);

/*
 * An attribute (FS_*_FL) set on a file for the length of a case, and
 * cleared again before the case's directory is removed.
 */
class Attribute {
public:
    Attribute(const std::string &path, int flag)
    {
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = "open " + path + ": " + strerror(errno);
            return;
        }
        if (ioctl(fd_, FS_IOC_GETFLAGS, &before_) != 0) {
            error_ = strerror(errno);
            return;
        }
        int flags = before_ | flag;
        if (ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0) {
            error_ = strerror(errno);
            return;
        }
        set_ = true;
    }
    ~Attribute()
    {
        if (set_) {
            EXPECT_EQ(ioctl(fd_, FS_IOC_SETFLAGS, &before_), 0) << strerror(errno);
        }
        if (fd_ >= 0)
            close(fd_);
    }
    Attribute(const Attribute &) = delete;
    Attribute &operator=(const Attribute &) = delete;

    bool set() const { return set_; }
    const std::string &error() const { return error_; }

private:
    int fd_ = -1;
    int before_ = 0;
    bool set_ = false;
    std::string error_;
};

struct AttributeCase {
    const char *name;
    int flag;
    /* The file that has it, relative to base ("" for base, the top's
     * parent). */
    const char *file;
    const char *expected;
};

const AttributeCase attribute_cases[] = {
    {"an immutable file", FS_IMMUTABLE_FL, "old/f", "denied f"},
    {"an append-only file", FS_APPEND_FL, "old/f", "denied f"},
    {"an append-only top", FS_APPEND_FL, "old", "denied"},
    {"an immutable parent of the top", FS_IMMUTABLE_FL, "", "denied"},
    {"an append-only parent of the top", FS_APPEND_FL, "", "denied"},
};

/* An immutable or append-only entry cannot be deleted even by root, nor
 * a top whose directory is either: the tree is refused and stays whole. */
TEST(Remover, ImmutableAndAppendOnlyEntriesAreDenied)
{
    for (const AttributeCase &c : attribute_cases) {
        TempDir dir;
        make_dir(dir / "old");
        make_file(dir / "old/f");
        Attribute attribute(*c.file ? dir / c.file : dir.path(), c.flag);
        if (!attribute.set())
            GTEST_SKIP() << "cannot set file attributes here: " << attribute.error();
        std::string before = snapshot(dir.path());
        Judgement judgement = remover::judge(dir / "old", dir / "old", {});
        EXPECT_EQ(describe(judgement), c.expected) << c.name;
        std::string error;
        std::size_t deleted = 0;
        EXPECT_FALSE(remover::remove(dir / "old", dir / "old", {}, judgement.identity, &error,
                                     &deleted))
            << c.name;
        EXPECT_EQ(deleted, 0u) << c.name;
        EXPECT_EQ(snapshot(dir.path()), before) << c.name;
    }
}

/* Builds a chain of depth directories of 8-byte names under top, by
 * descriptor, with a file at the bottom. */
void
build_chain(const std::string &top, int depth)
{
    make_dir(top);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; level++) {
        char name[16];
        snprintf(name, sizeof name, "lvl%05d", level);
        ASSERT_EQ(mkdirat(fd, name, 0755), 0) << strerror(errno);
        int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0) << strerror(errno);
        close(fd);
        fd = next;
    }
    int file = openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(file, 0);
    close(file);
    close(fd);
}

/*
 * A tree deeper than PATH_MAX is judged and deleted whole, with a
 * descriptor limit far below its depth: the walk holds no descriptor per
 * level.
 */
TEST(Remover, TreeDeeperThanPathMaxWithFewDescriptors)
{
    TempDir dir;
    build_chain(dir / "old", 900);
    make_dir(dir / "outside");
    make_file(dir / "outside/f");
    std::string outside = snapshot(dir / "outside");
    RUN_IN_CHILD([&] {
        int highest = 0;
        for (int fd = 0; fd < 1024; fd++)
            if (fcntl(fd, F_GETFD) != -1)
                highest = fd;
        struct rlimit limit = {rlim_t(highest + 8), rlim_t(highest + 8)};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        Judgement judgement = remover::judge(dir / "old", dir / "old", {});
        EXPECT_EQ(describe(judgement), "ok");
        std::string error;
        EXPECT_TRUE(remover::remove(dir / "old", dir / "old", {}, judgement.identity, &error))
            << error;
    });
    EXPECT_FALSE(exists(dir / "old"));
    EXPECT_EQ(snapshot(dir / "outside"), outside);
}

/* A kept directory at the bottom of a deep chain is found there. */
TEST(Remover, KeptDirectoryBelowPathMax)
{
    TempDir dir;
    build_chain(dir / "old", 900);
    int fd = open((dir / "old").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 900; level++) {
        char name[16];
        snprintf(name, sizeof name, "lvl%05d", level);
        int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0);
        close(fd);
        fd = next;
    }
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    Kept kept{{Identity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}, Verdict::items}};
    EXPECT_EQ(describe(remover::judge(dir / "old", dir / "old", kept)), "items");
}

/* A directory large enough to be walked in inode order: every entry is
 * judged, a kept one found wherever it lies, and all go. */
TEST(Remover, LargeDirectoryJudgedAndDeletedWhole)
{
    TempDir dir;
    make_dir(dir / "old");
    int fd = open((dir / "old").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 12000; i++) {
        char name[32];
        snprintf(name, sizeof name, i % 2 ? ".file-%05d" : "file-%05d", i);
        int file = openat(fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << strerror(errno);
        close(file);
    }
    close(fd);
    std::size_t seen = 0;
    remover::Hook count = [&](Pass, Step step, const std::string &) {
        seen += step == Step::entry;
    };
    for (const char *kept_name : {"file-00000", ".file-11999", "file-05554"}) {
        Kept kept{{identity_of(dir / "old/" + kept_name), Verdict::items}};
        EXPECT_EQ(describe(remover::judge(dir / "old", dir / "old", kept)), "items") << kept_name;
    }
    Judgement judgement = remover::judge(dir / "old", dir / "old", {}, count);
    EXPECT_EQ(describe(judgement), "ok");
    EXPECT_EQ(seen, 12000u);
    seen = 0;
    std::string error;
    std::size_t deleted = 0;
    EXPECT_TRUE(remover::remove(dir / "old", dir / "old", {}, judgement.identity, &error,
                                &deleted, count))
        << error;
    EXPECT_EQ(seen, 12000u);
    EXPECT_EQ(deleted, 12001u);
    EXPECT_FALSE(exists(dir / "old"));
}

/* The path typed and the path deleted must be one file. */
TEST(Remover, PathAndDoomedOfDifferentFilesAreUnresolved)
{
    TempDir dir;
    make_dir(dir / "old");
    make_dir(dir / "other");
    make_dir(dir / "real");
    make_link("real", dir / "link");
    std::string before = snapshot(dir.path());
    struct {
        std::string path, doomed;
    } pairs[] = {
        {dir / "other", dir / "old"},
        {dir / "link", dir / "real"},    /* a last link is not followed */
        {dir / "link/", dir / "real"},
        {dir / "missing", dir / "old"},
    };
    for (const auto &pair : pairs) {
        Judgement judgement = remover::judge(pair.path, pair.doomed, {});
        EXPECT_EQ(judgement.verdict, Verdict::unresolved) << pair.path;
        EXPECT_EQ(judgement.identity, identity_of(pair.doomed)) << pair.path;
        std::string error;
        EXPECT_FALSE(remover::remove(pair.path, pair.doomed, {}, judgement.identity, &error));
    }
    EXPECT_EQ(snapshot(dir.path()), before);
    /* Trailing "/" and "/." are the directory itself. */
    EXPECT_EQ(describe(remover::judge(dir / "old/./", dir / "old", {})), "ok");
    EXPECT_EQ(describe(remover::judge(dir / "link/..//old/.", dir / "old", {})), "ok");
    EXPECT_EQ(describe(remover::judge(dir / "link", dir / "link", {})), "ok");
    /* What cannot be read at all has no identity. */
    Judgement missing = remover::judge(dir / "missing", dir / "missing", {});
    EXPECT_EQ(missing.verdict, Verdict::unresolved);
    EXPECT_FALSE(missing.identity_known);
}

/*
 * A path through /proc/PID/root of a process in another mount namespace
 * names that namespace's directory, not the host's of the same name.
 */
TEST(Remover, PathIntoAnotherMountNamespaceIsUnresolved)
{
    TempDir dir;
    make_dir(dir / "opt");
    make_dir(dir / "opt/vesk");
    make_file(dir / "opt/vesk/host-file");
    std::string before = snapshot(dir.path());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        close(ready[0]);
        char answer = 'n';
        if (unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("remover-test", (dir / "opt").c_str(), "tmpfs", 0, nullptr) == 0 &&
            mkdir((dir / "opt/vesk").c_str(), 0755) == 0)
            answer = 'y';
        if (write(ready[1], &answer, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 'n';
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    if (answer == 'y') {
        std::string path = "/proc/" + std::to_string(other) + "/root" + dir.path() + "/opt/vesk";
        Judgement judgement = remover::judge(path, dir / "opt/vesk", {});
        EXPECT_EQ(judgement.verdict, Verdict::unresolved) << judgement.detail;
        std::string error;
        EXPECT_FALSE(remover::remove(path, dir / "opt/vesk", {}, judgement.identity, &error));
    }
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    if (answer != 'y')
        GTEST_SKIP() << "no private mount namespace with a tmpfs here";
    EXPECT_EQ(snapshot(dir.path()), before);
}

/* The delete leaves the current directory where it was, even in a
 * directory whose path begins with the deleted one's. */
TEST(Remover, CurrentDirectoryIsLeftAlone)
{
    TempDir dir;
    make_dir(dir / "vesk");
    make_dir(dir / "vesk/d");
    make_dir(dir / "vesk-kit");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir((dir / "vesk-kit").c_str()), 0);
    Judgement judgement = remover::judge("../vesk", dir / "vesk", {});
    EXPECT_EQ(describe(judgement), "ok");
    std::string error;
    EXPECT_TRUE(remover::remove("../vesk", dir / "vesk", {}, judgement.identity, &error)) << error;
    char now[4096];
    EXPECT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), dir / "vesk-kit");
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_FALSE(exists(dir / "vesk"));
}

/* The top changed between the judging and the delete: nothing goes. */
TEST(Remover, TopReplacedAfterJudgingIsNotDeleted)
{
    TempDir dir;
    make_dir(dir / "old");
    make_file(dir / "old/f");
    Judgement judgement = remover::judge(dir / "old", dir / "old", {});
    ASSERT_EQ(describe(judgement), "ok");
    ASSERT_EQ(rename((dir / "old").c_str(), (dir / "judged").c_str()), 0);
    make_dir(dir / "old");
    make_file(dir / "old/new");
    std::string before = snapshot(dir.path());
    std::string error;
    EXPECT_FALSE(remover::remove(dir / "old", dir / "old", {}, judgement.identity, &error));
    EXPECT_EQ(snapshot(dir.path()), before);
}

/* The top swapped for another directory while its entries are deleted:
 * the newcomer stays. */
TEST(Remover, TopReplacedDuringDeleteIsNotRemoved)
{
    TempDir dir;
    make_dir(dir / "old");
    make_file(dir / "old/f");
    Judgement judgement = remover::judge(dir / "old", dir / "old", {});
    ASSERT_EQ(describe(judgement), "ok");
    remover::Hook hook = [&](Pass pass, Step step, const std::string &entry) {
        if (pass == Pass::remove && step == Step::entry && entry == "f") {
            check_call(rename((dir / "old").c_str(), (dir / "moved").c_str()), "rename");
            make_dir(dir / "old");
        }
    };
    std::string error;
    EXPECT_FALSE(remover::remove(dir / "old", dir / "old", {}, judgement.identity, &error,
                                 nullptr, hook));
    EXPECT_TRUE(exists(dir / "old"));
}

/*
 * A delete stopped part way counts what it deleted before it stopped: a
 * file made in the top once its entries were read keeps the top and that
 * file alone, and a directory renamed while it is emptied stops the
 * delete where it is.  The count is what went, whatever order the walk
 * takes.
 */
TEST(Remover, StoppedDeleteCountsWhatWent)
{
    struct {
        const char *name;
        void (*change)(const std::string &top);
        std::size_t added;      /* entries that the change makes */
        std::size_t least;      /* entries that must go all the same */
    } stops[] = {
        {"a file made in the top", [](const std::string &top) { make_file(top + "/newcomer"); },
         1, 6},
        {"a directory renamed while it is emptied",
         [](const std::string &top) {
             check_call(rename((top + "/d2").c_str(), (top + "/moved").c_str()), "rename");
         },
         0, 1},
    };
    for (const auto &stop : stops) {
        TempDir dir;
        std::string top = dir / "old";
        make_dir(top);
        for (const char *name : {"d1", "d2", "d3"}) {
            make_dir(top + "/" + name);
            make_file(top + "/" + name + "/f");
        }
        std::size_t entries = count_entries(top) + 1;
        Judgement judgement = remover::judge(top, top, {});
        ASSERT_EQ(describe(judgement), "ok");
        bool changed = false;
        remover::Hook hook = [&](Pass pass, Step step, const std::string &entry) {
            if (pass == Pass::remove && step == Step::entry && entry == "d2/f" && !changed) {
                changed = true;
                stop.change(top);
            }
        };
        std::string error;
        std::size_t deleted = 0;
        EXPECT_FALSE(remover::remove(top, top, {}, judgement.identity, &error, &deleted, hook))
            << stop.name;
        ASSERT_TRUE(changed) << stop.name;
        ASSERT_TRUE(exists(top)) << stop.name;
        EXPECT_GE(deleted, stop.least) << stop.name << ": " << error;
        EXPECT_EQ(deleted, entries + stop.added - (count_entries(top) + 1))
            << stop.name << ": " << error;
    }
}

/*
 * Changes made through the hook while the delete runs, at a given entry
 * and step, so that each race is hit every time.
 */
struct RaceCase {
    const char *name;
    bool needs_namespace;
    /* What the case adds to the tree before it is judged, or null. */
    void (*grow)(const Layout &);
    /* Where the change is made: at step of the entry named entry, or,
     * with prefix set, of the entry that follows the first passed entries
     * whose names begin with entry. */
    const char *entry;
    bool prefix;
    std::size_t passed;
    Step step;
    /* The change, made once, with base and top as in Layout. */
    void (*change)(const Layout &);
    /* Whether the delete then completes. */
    bool completes;
    /* Relative to base: what must stay as it was right after the change,
     * and what must still be there at the end, holding at least holds
     * entries at all levels. */
    const char *still;
    const char *present;
    std::size_t holds;
};

/*
 * The most entries that the delete may remove in a directory of the tree
 * after it, or one above it, is moved elsewhere: it checks where it works
 * at least that often.
 */
constexpr std::size_t moved_limit = 1000;

void
move_out_d2(const Layout &l)
{
    check_call(rename((l.top + "/d2").c_str(), (l.outside + "/d2").c_str()), "rename");
}

void
move_top_away(const Layout &l)
{
    check_call(rename(l.top.c_str(), (l.outside + "/saved-old").c_str()), "rename");
}

const RaceCase race_cases[] = {
    {"a directory swapped for a link to an outside directory", false, nullptr,
     "d2", false, 0, Step::entry,
     [](const Layout &l) {
         check_call(rename((l.top + "/d2").c_str(), (l.base + "/aside").c_str()), "rename");
         make_link(l.outside + "/docs", l.top + "/d2");
     },
     true, "outside", "outside/docs/letter", 0},
    {"a directory swapped for another between its check and its opening", false,
     nullptr, "d2", false, 0, Step::descend,
     [](const Layout &l) {
         check_call(rename((l.top + "/d2").c_str(), (l.base + "/aside").c_str()), "rename");
         make_dir(l.top + "/d2");
         make_file(l.top + "/d2/newcomer");
     },
     false, "old/d2", "old/d2/newcomer", 0},
    {"a directory swapped for a link between its check and its opening", false,
     nullptr, "d2", false, 0, Step::descend,
     [](const Layout &l) {
         check_call(rename((l.top + "/d2").c_str(), (l.base + "/aside").c_str()), "rename");
         make_link(l.outside + "/docs", l.top + "/d2");
     },
     false, "outside", "outside/docs/letter", 0},
    {"a kept directory moved into the tree", false, nullptr, "d2", false, 0, Step::entry,
     [](const Layout &l) {
         check_call(rename((l.top + "/d2").c_str(), (l.base + "/aside").c_str()), "rename");
         check_call(rename((l.outside + "/docs").c_str(), (l.top + "/d2").c_str()), "rename");
     },
     false, "old/d2", "old/d2/letter", 0},
    {"a directory moved out of the tree while it is deleted", false,
     [](const Layout &l) { make_files(l.top + "/d2", 2500); },
     "d2/", true, 0, Step::entry, move_out_d2,
     false, "outside/docs", "outside/d2", 2501 - moved_limit},
    {"a directory moved out of the tree after 1,500 of its entries are deleted", false,
     [](const Layout &l) { make_files(l.top + "/d2", 4000); },
     "d2/", true, 1500, Step::entry, move_out_d2,
     false, "outside/docs", "outside/d2", 4001 - 1500 - moved_limit},
    {"a directory moved out of the tree while one below it is emptied", false,
     [](const Layout &l) {
         make_dir(l.top + "/d2/sub");
         make_files(l.top + "/d2/sub", 2500);
     },
     "d2/sub/", true, 0, Step::entry, move_out_d2,
     false, "outside/docs", "outside/d2", 2501 - moved_limit},
    {"the top moved away while it is deleted", false,
     [](const Layout &l) {
         make_dir(l.top + "/big");
         make_files(l.top + "/big", 2500);
     },
     "big/", true, 0, Step::entry, move_top_away,
     false, "outside/docs", "outside/saved-old", 2501 - moved_limit},
    {"the top moved away before a directory is entered", false, nullptr,
     "d2", false, 0, Step::entry, move_top_away,
     false, "outside/docs", "outside/saved-old/d2", 1},
    {"a directory swapped for another while its entries are deleted", false, nullptr,
     "d2/f", false, 0, Step::entry,
     [](const Layout &l) {
         check_call(rename((l.top + "/d2").c_str(), (l.top + "/moved").c_str()), "rename");
         make_dir(l.top + "/d2");
     },
     false, "old/d2", "old/d2", 0},
    {"a bind mount put in place of a directory", true, nullptr, "d2", false, 0, Step::entry,
     [](const Layout &l) { bind_mount(l.outside + "/docs", l.top + "/d2"); },
     false, "outside", "outside/docs/letter", 0},
    {"a tmpfs mounted on a directory about to be opened", true, nullptr, "d2", false, 0,
     Step::descend,
     [](const Layout &l) { mount_tmpfs(l.top + "/d2"); },
     false, "old/d2", "old/d2/on-tmpfs", 0},
};

void
PrintTo(const RaceCase &c, std::ostream *out)
{
    *out << c.name;
}

class RemoverRace : public ::testing::TestWithParam<RaceCase> {};

/*
 * The tree: d1, d2 and d3, each with a file, and what the case grows; d2
 * is the one changed.  The outside holds docs, which is kept.  Whatever
 * the change, nothing outside the tree (nor what was moved aside, out of
 * it) is deleted, and of what is moved out of the tree while it is
 * deleted, no more than moved_limit entries go.
 */
TEST_P(RemoverRace, ChangeDuringDeleteStaysInside)
{
    const RaceCase &c = GetParam();
    TempDir dir;
    RUN_IN_CHILD([&] {
        if (c.needs_namespace)
            enter_private_namespace();
        Layout l{dir.path(), dir / "old", dir / "outside", {}};
        build_outside(l);
        make_dir(l.top);
        for (const char *name : {"d1", "d2", "d3"}) {
            make_dir(l.top + "/" + name);
            make_file(l.top + "/" + name + "/f");
        }
        if (c.grow != nullptr)
            c.grow(l);
        l.kept[identity_of(l.outside + "/docs")] = Verdict::home;
        Judgement judgement = remover::judge(l.top, l.top, l.kept);
        ASSERT_EQ(describe(judgement), "ok");

        std::string still = l.base + "/" + c.still;
        std::string still_after, aside_after;
        bool changed = false;
        std::size_t matched = 0;
        remover::Hook hook = [&](Pass pass, Step step, const std::string &entry) {
            if (pass != Pass::remove || step != c.step || changed)
                return;
            if (c.prefix ? entry.compare(0, strlen(c.entry), c.entry) != 0
                         : entry != c.entry)
                return;
            if (matched++ < c.passed)
                return;
            changed = true;
            c.change(l);
            still_after = snapshot(still);
            aside_after = snapshot(l.base + "/aside");
        };
        std::string error;
        bool removed = remover::remove(l.top, l.top, l.kept, judgement.identity, &error,
                                       nullptr, hook);
        ASSERT_TRUE(changed) << "the hook was not called at " << c.entry;
        EXPECT_EQ(removed, c.completes) << error;
        if (c.completes) {
            EXPECT_FALSE(exists(l.top));
        }
        EXPECT_EQ(snapshot(still), still_after) << error;
        EXPECT_TRUE(exists(l.base + "/" + c.present)) << error;
        EXPECT_GE(count_entries(l.base + "/" + c.present), c.holds) << error;
        EXPECT_EQ(snapshot(l.base + "/aside"), aside_after) << error;
    });
}

INSTANTIATE_TEST_SUITE_P(Races, RemoverRace, ::testing::ValuesIn(race_cases),
                         case_name<RaceCase>);

/* What cannot be judged at all outweighs a refusal met before it. */
TEST(Remover, UnresolvedOutweighsAnEarlierRefusal)
{
    TempDir dir;
    make_dir(dir / "old");
    make_file(dir / "old/vanishing");
    Kept kept{{identity_of(dir / "old"), Verdict::home}};
    remover::Hook hook = [&](Pass, Step step, const std::string &entry) {
        if (step == Step::entry && entry == "vanishing")
            unlink((dir / "old/vanishing").c_str());
    };
    Judgement judgement = remover::judge(dir / "old", dir / "old", kept, hook);
    EXPECT_EQ(judgement.verdict, Verdict::unresolved) << describe(judgement);
    EXPECT_EQ(judgement.identity, identity_of(dir / "old"));
}

/* The hook sees every entry, hidden and odd names included, in both
 * passes, by its path relative to the top. */
TEST(Remover, HookSeesEveryEntryInBothPasses)
{
    TempDir dir;
    make_dir(dir / "old");
    make_dir(dir / "old/.a");
    make_file(dir / "old/.a/\377");
    make_link("x", dir / "old/l");
    std::map<std::string, int> seen;
    remover::Hook hook = [&](Pass pass, Step step, const std::string &entry) {
        seen[std::string(pass == Pass::judge ? "judge " : "remove ") +
             (step == Step::entry ? "entry " : "descend ") + entry]++;
    };
    Judgement judgement = remover::judge(dir / "old", dir / "old", {}, hook);
    std::string error;
    std::size_t deleted = 0;
    EXPECT_TRUE(remover::remove(dir / "old", dir / "old", {}, judgement.identity, &error,
                                &deleted, hook));
    EXPECT_EQ(deleted, 4u);
    std::map<std::string, int> expected;
    for (const char *pass : {"judge ", "remove "}) {
        for (const char *entry : {"entry .a", "descend .a", "entry .a/\377", "entry l"})
            expected[std::string(pass) + entry] = 1;
        expected[std::string(pass) + "descend "] = 1;
    }
    EXPECT_EQ(seen, expected);
}

} // namespace
