/*
 * remover_support.h --
 *
 *	Helpers of the remover's tests: a temporary directory per test,
 *	trees built by name as bytes, a snapshot of a tree to compare before
 *	and after, and children that run a case in a private mount namespace
 *	or as the user nobody.
 */

#ifndef INSTALLER_TESTS_REMOVER_SUPPORT_H
#define INSTALLER_TESTS_REMOVER_SUPPORT_H

#include <gtest/gtest.h>

#include "remover.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace remover_test {

/* The descriptor on which a child reports why it skips its case. */
inline int &
skip_descriptor()
{
    static int fd = -1;
    return fd;
}

/* Ends a child whose case cannot run here, with the reason. */
[[noreturn]] inline void
skip_child(const std::string &reason)
{
    if (skip_descriptor() >= 0) {
        ssize_t written = write(skip_descriptor(), reason.data(), reason.size());
        (void) written;
    }
    fflush(stdout);
    fflush(stderr);
    _exit(77);
}

/* How a child ended: passed, failed, or skipped with a reason. */
struct ChildOutcome {
    bool skipped = false;
    std::string reason;
};

/*
 * Runs body in a forked child, so that mounts, a dropped user and lowered
 * limits die with it, and expects the checks it makes to pass (their
 * failures are printed by the child).  Returns how it ended.
 */
inline ChildOutcome
in_child(const std::function<void()> &body)
{
    ChildOutcome outcome;
    const ::testing::TestResult *result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int inherited = result->total_part_count();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return outcome;
    }
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        skip_descriptor() = report[1];
        body();
        bool failed = false;
        for (int i = inherited; i < result->total_part_count(); i++)
            failed = failed || result->GetTestPartResult(i).failed();
        fflush(stdout);
        fflush(stderr);
        _exit(failed ? 1 : 0);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        ADD_FAILURE() << "fork: " << strerror(errno);
        return outcome;
    }
    char buffer[512];
    ssize_t length;
    while ((length = read(report[0], buffer, sizeof buffer)) > 0)
        outcome.reason.append(buffer, size_t(length));
    close(report[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "waitpid: " << strerror(errno);
        return outcome;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        outcome.skipped = true;
        return outcome;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's checks failed (reported above) or it crashed";
    return outcome;
}

/* Runs body in a child and skips the test when the child skipped. */
#define RUN_IN_CHILD(...)                                               \
    do {                                                                \
        ::remover_test::ChildOutcome outcome_ = ::remover_test::in_child(__VA_ARGS__); \
        if (outcome_.skipped)                                           \
            GTEST_SKIP() << outcome_.reason;                            \
    } while (0)

/* In a child: a mount namespace of its own, whose mounts reach nobody
 * else, or a skip where that is not possible. */
inline void
enter_private_namespace()
{
    if (unshare(CLONE_NEWNS) != 0)
        skip_child(std::string("no private mount namespace (unshare: ") +
                   strerror(errno) + ")");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        skip_child(std::string("cannot make / private: ") + strerror(errno));
}

inline uid_t nobody_uid() { struct passwd *pw = getpwnam("nobody"); return pw ? pw->pw_uid : 65534; }
inline gid_t nobody_gid() { struct passwd *pw = getpwnam("nobody"); return pw ? pw->pw_gid : 65534; }

/* In a child that runs as root: becomes the plain user nobody for good. */
inline void
become_nobody()
{
    if (geteuid() != 0)
        skip_child("the tests do not run as root, so cannot become nobody");
    if (setgroups(0, nullptr) != 0 || setgid(nobody_gid()) != 0 ||
        setuid(nobody_uid()) != 0)
        skip_child(std::string("cannot become nobody: ") + strerror(errno));
}

/* Fails the current test with what a system call gave. */
inline void
check_call(int result, const std::string &what)
{
    EXPECT_EQ(result, 0) << what << ": " << strerror(errno);
}

inline void
make_dir(const std::string &path, mode_t mode = 0755)
{
    check_call(mkdir(path.c_str(), mode), "mkdir " + path);
    check_call(chmod(path.c_str(), mode), "chmod " + path);
}

inline void
make_file(const std::string &path, const std::string &text = "text\n",
          mode_t mode = 0644)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    EXPECT_GE(fd, 0) << "create " << path << ": " << strerror(errno);
    if (fd < 0)
        return;
    EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    check_call(chmod(path.c_str(), mode), "chmod " + path);
}

inline void
make_link(const std::string &target, const std::string &path)
{
    check_call(symlink(target.c_str(), path.c_str()), "symlink " + path);
}

/* Gives path to nobody, as a tree of that user's own. */
inline void
give_to_nobody(const std::string &path)
{
    check_call(lchown(path.c_str(), nobody_uid(), nobody_gid()), "chown " + path);
}

inline remover::Identity
identity_of(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path << ": " << strerror(errno);
    return remover::Identity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

inline bool
exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

/*
 * A listing of the tree at path, mounts crossed and links not followed:
 * a line per entry with its relative name, type, mode, owner and either
 * its contents or its link's text, in name order.  Equal listings before
 * and after a case show that it changed nothing.  For trees within
 * PATH_MAX.
 */
inline std::string
snapshot(const std::string &path)
{
    static std::map<std::string, std::string> *lines;
    static std::size_t prefix;
    std::map<std::string, std::string> found;
    lines = &found;
    prefix = path.size();
    auto visit = [](const char *name, const struct stat *st, int type,
                    struct FTW *) -> int {
        std::ostringstream line;
        line << std::oct << st->st_mode << std::dec << " " << st->st_uid;
        if (type == FTW_SL) {
            char target[4096];
            ssize_t length = readlink(name, target, sizeof target);
            line << " -> " << std::string(target, length > 0 ? size_t(length) : 0);
        } else if (S_ISREG(st->st_mode)) {
            std::ifstream in(name, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            line << " [" << text.str() << "]";
        } else if (type == FTW_DNR) {
            line << " (unreadable)";
        }
        (*lines)[std::string(name).substr(prefix)] = line.str();
        return 0;
    };
    if (nftw(path.c_str(), visit, 16, FTW_PHYS) != 0)
        return "(cannot list " + path + ": " + strerror(errno) + ")";
    std::string listing;
    for (const auto &entry : found)
        listing += "'" + entry.first + "' " + entry.second + "\n";
    return listing;
}

/* The number of entries below path, at every level, links not followed;
 * 0 when path is missing. */
inline std::size_t
count_entries(const std::string &path)
{
    static std::size_t count;
    count = 0;
    auto visit = [](const char *, const struct stat *, int, struct FTW *) -> int {
        count++;
        return 0;
    };
    if (nftw(path.c_str(), visit, 16, FTW_PHYS) != 0)
        return 0;
    return count - 1;
}

/* Makes count empty files in the directory path, for large directories. */
inline void
make_files(const std::string &path, int count)
{
    int dirfd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(dirfd, 0) << path << ": " << strerror(errno);
    if (dirfd < 0)
        return;
    for (int i = 0; i < count; i++) {
        char name[32];
        snprintf(name, sizeof name, "file-%05d", i);
        int fd = openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path << "/" << name << ": " << strerror(errno);
        if (fd < 0)
            break;
        close(fd);
    }
    close(dirfd);
}

/* Removes a test's directory whatever it holds, as root would. */
inline void
remove_all(const std::string &path)
{
    std::string command = "rm -rf -- '" + path + "'";
    if (std::system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", path.c_str());
}

/*
 * A fresh directory for one test under the temporary directory, searchable
 * by everyone so that nobody can reach its trees, and removed afterwards.
 */
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/remover-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << strerror(errno);
            return;
        }
        path_ = pattern;
        chmod(path_.c_str(), 0755);
    }
    ~TempDir()
    {
        if (!path_.empty())
            remove_all(path_);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/* A judgement as "verdict detail", for comparing with a table's row. */
inline std::string
describe(const remover::Judgement &judgement)
{
    std::string text = remover::verdict_name(judgement.verdict);
    if (!judgement.detail.empty())
        text += " " + judgement.detail;
    return text;
}

} // namespace remover_test

#endif
