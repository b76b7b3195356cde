/*
 * remover_bench.cpp --
 *
 *	The cost of the remover on an old installation of 200,000 files
 *	(one directory of 100,000, a thousand of 90 each, and a chain of 100
 *	directories of 100 each): builds two identical trees in the given
 *	directory, deletes one with rm -rf and judges the other twice and
 *	deletes it, as setup does (it judges before its question and again
 *	after OK), and prints the times and three ratios: judging next to
 *	the delete, judging and delete together next to rm -rf, and what
 *	setup does (two judgings and the delete) next to rm -rf.
 *
 *	Usage: remover_bench DIRECTORY
 */

#include "remover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int files_made;
int directories_made;

[[noreturn]] void
fail(const std::string &what)
{
    fprintf(stderr, "remover_bench: %s: %s\n", what.c_str(), strerror(errno));
    exit(1);
}

/* Makes directory name in dirfd and returns its descriptor. */
int
make_directory(int dirfd, const char *name)
{
    if (mkdirat(dirfd, name, 0755) != 0)
        fail(std::string("mkdir ") + name);
    int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(std::string("open ") + name);
    directories_made++;
    return fd;
}

/* Makes count empty files in dirfd. */
void
make_files(int dirfd, int count)
{
    for (int i = 0; i < count; i++) {
        char name[32];
        snprintf(name, sizeof name, "file-%06d.dat", i);
        int fd = openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            fail(std::string("create ") + name);
        close(fd);
        files_made++;
    }
}

/* The old installation at path. */
void
build_tree(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) != 0)
        fail("mkdir " + path);
    int top = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        fail("open " + path);
    directories_made++;

    int big = make_directory(top, "big");
    make_files(big, 100000);
    close(big);

    int many = make_directory(top, "many");
    for (int i = 0; i < 1000; i++) {
        char name[32];
        snprintf(name, sizeof name, "dir-%04d", i);
        int dir = make_directory(many, name);
        make_files(dir, 90);
        close(dir);
    }
    close(many);

    int level = make_directory(top, "chain");
    for (int i = 0; i < 100; i++) {
        make_files(level, 100);
        int next = make_directory(level, "deeper");
        close(level);
        level = next;
    }
    close(level);
    close(top);
}

double
now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

/* Runs rm -rf on path and returns how long it took. */
double
time_rm(const std::string &path)
{
    double start = now();
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        execlp("rm", "rm", "-rf", "--", path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status;
    if (waitpid(pid, &status, 0) != pid)
        fail("waitpid");
    double took = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "remover_bench: rm -rf %s failed\n", path.c_str());
        exit(1);
    }
    return took;
}

/* Judges the tree at path into *judgement and returns how long it took;
 * a tree not judged ok ends the bench. */
double
time_judging(const std::string &path, remover::Judgement *judgement)
{
    double start = now();
    *judgement = remover::judge(path, path, {});
    double took = now() - start;
    if (judgement->verdict != remover::Verdict::ok) {
        fprintf(stderr, "remover_bench: the tree was judged %s: %s\n",
                remover::verdict_name(judgement->verdict), judgement->detail.c_str());
        exit(1);
    }
    return took;
}

} // namespace

int
main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: remover_bench DIRECTORY\n");
        return 2;
    }
    char resolved[PATH_MAX];
    if (realpath(argv[1], resolved) == nullptr)
        fail(argv[1]);
    std::string base = resolved;
    std::string by_rm = base + "/old-for-rm";
    std::string by_remover = base + "/old-for-remover";

    build_tree(by_rm);
    build_tree(by_remover);
    printf("trees: two of %d files in %d directories each, in %s\n", files_made / 2,
           directories_made / 2, base.c_str());
    sync();

    double rm_time = time_rm(by_rm);

    remover::Judgement judgement;
    double judge_time = time_judging(by_remover, &judgement);
    double again_time = time_judging(by_remover, &judgement);
    double start = now();
    std::string error;
    if (!remover::remove(by_remover, by_remover, {}, judgement.identity, &error)) {
        fprintf(stderr, "remover_bench: %s\n", error.c_str());
        return 1;
    }
    double delete_time = now() - start;

    printf("rm -rf:          %.3f s\n", rm_time);
    printf("judging:         %.3f s\n", judge_time);
    printf("judging again:   %.3f s\n", again_time);
    printf("delete:          %.3f s\n", delete_time);
    printf("%-42s %.3f (aim: at most 0.1)\n", "judging / delete:", judge_time / delete_time);
    printf("%-42s %.3f (aim: at most 1.2)\n", "(judging + delete) / rm -rf:",
           (judge_time + delete_time) / rm_time);
    printf("%-42s %.3f\n", "as setup, (2 judgings + delete) / rm -rf:",
           (judge_time + again_time + delete_time) / rm_time);
    return 0;
}
