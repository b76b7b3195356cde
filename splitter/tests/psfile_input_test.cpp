/*
 * psfile_input_test.cpp --
 *
 *	The page index's dealings with its input and its memory: its own
 *	descriptor, lazy location, the shared page buffer, inputs that are
 *	no regular files, too large or changed after indexing (while new
 *	links, names and modes are no change), declared counts too large
 *	for the file or for memory, why a block is not handed out, and a
 *	real document made by groff.
 */

#include "psfile.h"
#include "psfile_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string three_pages =
	"%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n"
	"%%Page: 1 1\n(one) pop showpage\n"
	"%%Page: 2 2\n(two, a longer page than the others) pop showpage\n"
	"%%Page: 3 3\n(three) pop showpage\n%%Trailer\n%%EOF\n";

std::string
block_of(PageIndex &index, int page)
{
    int length = -2;
    const char *block = index.read_page(page, &length);

    if (block == nullptr) {
	return "<null " + std::to_string(length) + ">";
    }
    return std::string(block, length);
}

TEST(IndexDescriptor, ReadsThroughItsOwnDuplicateAndClosesIt)
{
    TempDocument file(three_pages);
    int caller = open(file.path.c_str(), O_RDONLY);
    ASSERT_GE(caller, 0);
    PageIndex *index = new PageIndex(caller);
    int own = index->fd;

    ASSERT_NE(own, caller);
    close(caller);
    EXPECT_EQ(index->page_count, 3);
    EXPECT_EQ(block_of(*index, 3), "%%Page: 3 3\n(three) pop showpage\n"
	    "%%Trailer\n%%EOF\n");
    delete index;
    EXPECT_EQ(fcntl(own, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(PageLocation, LocatesLazilyInIncreasingOrder)
{
    TempDocument file(three_pages);
    PageIndex index(file.fd);
    size_t second = three_pages.find("%%Page: 2");
    size_t third = three_pages.find("%%Page: 3");

    ASSERT_EQ(index.page_count, 3);
    EXPECT_EQ(index.page_size_with_preamble(2),
	    (int) (third - second + index.records[0].length));
    EXPECT_EQ(index.records[1].offset, index.records[0].length);
    EXPECT_EQ(index.records[1].length, (int) second - index.records[0].length);
    EXPECT_EQ(index.records[2].offset, (int) second);
    EXPECT_EQ(index.records[2].length, (int) (third - second));
    EXPECT_EQ(index.records[3].offset, -1);
    EXPECT_EQ(index.records[3].length, -1);
}

TEST(PageBuffer, IsSharedAndOnlyGrows)
{
    TempDocument file(three_pages);
    PageIndex first(file.fd);
    PageIndex second(file.fd);
    int length;

    const char *longer = first.read_page(2, &length);
    ASSERT_NE(longer, nullptr);
    const char *shorter = second.read_page(3, &length);
    EXPECT_EQ(shorter, longer);
    EXPECT_EQ(std::string(shorter, length),
	    three_pages.substr(three_pages.find("%%Page: 3")));
    EXPECT_EQ(block_of(first, 2),
	    three_pages.substr(three_pages.find("%%Page: 2"),
		three_pages.find("%%Page: 3") - three_pages.find("%%Page: 2")));
}

TEST(PageRange, PagesOutsideTheIndexGiveNoBlock)
{
    TempDocument file(three_pages);
    PageIndex index(file.fd);
    TempDocument text("plain text\n");
    PageIndex none(text.fd);

    ASSERT_EQ(index.page_count, 3);
    EXPECT_EQ(block_of(index, -1), "<null -1>");
    EXPECT_EQ(block_of(index, 4), "<null -1>");
    EXPECT_EQ(index.read_failure, READ_OUT_OF_RANGE);
    EXPECT_EQ(index.page_size_with_preamble(0), -1);
    EXPECT_EQ(index.page_size_with_preamble(4), -1);
    ASSERT_EQ(none.page_count, -1);
    EXPECT_EQ(block_of(none, 0), "<null -1>");
}

TEST(InputKinds, PipeIsNotPostScript)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], three_pages.data(), three_pages.size()),
	    (ssize_t) three_pages.size());
    PageIndex index(ends[0]);

    EXPECT_EQ(index.page_count, -1);
    EXPECT_EQ(index.refusal, INDEX_OK);
    EXPECT_EQ(index.records, nullptr);
    close(ends[0]);
    close(ends[1]);
}

TEST(InputKinds, ClosedDescriptorIsNotPostScript)
{
    PageIndex index(-1);

    EXPECT_EQ(index.fd, -1);
    EXPECT_EQ(index.page_count, -1);
    EXPECT_EQ(index.records, nullptr);
}

/*
 * A sparse file of the given size that begins with a two-page document;
 * skipped when the file system stores the hole.
 */
bool
make_sparse(TempDocument &file, off_t size)
{
    struct stat status;

    return ftruncate(file.fd, size) == 0 && fstat(file.fd, &status) == 0
	    && status.st_blocks * 512 < 16 * 1024 * 1024;
}

TEST(InputSize, TwoGigabytesAreRefused)
{
    TempDocument file(three_pages);
    if (!make_sparse(file, (off_t) 1 << 31)) {
	GTEST_SKIP() << "no cheap sparse file of 2^31 bytes here";
    }
    PageIndex index(file.fd);

    EXPECT_EQ(index.page_count, -1);
    EXPECT_EQ(index.refusal, INDEX_TOO_LARGE);
    EXPECT_EQ(index.records, nullptr);
}

TEST(InputSize, OneByteLessIsIndexed)
{
    TempDocument file(three_pages);
    const off_t size = ((off_t) 1 << 31) - 1;
    if (!make_sparse(file, size)) {
	GTEST_SKIP() << "no cheap sparse file of 2^31 - 1 bytes here";
    }
    PageIndex index(file.fd);
    size_t third = three_pages.find("%%Page: 3");

    ASSERT_EQ(index.page_count, 3);
    EXPECT_EQ(index.file_size, INT32_MAX);
    EXPECT_EQ(block_of(index, 2).substr(0, 11), "%%Page: 2 2");
    EXPECT_EQ(index.page_size_with_preamble(3),
	    (int) (size - third) + index.records[0].length);
    EXPECT_EQ(index.records[3].offset, (int) third);
    EXPECT_EQ(index.records[3].length, (int) (size - third));
}

/*
 * Counts that no record array could hold are more pages than any input
 * can hold, and are refused as that before anything is allocated.
 */
TEST(DeclaredCount, TooLargeForTheRecordArrayIsRefused)
{
    for (const char *count : {"2147483647", "99999999999", "268435455"}) {
	TempDocument file(std::string("%!PS-Adobe-3.0\n%%Pages: ") + count
		+ "\n%%Page: 1 1\np\n%%Page: 2 2\np\n");
	PageIndex index(file.fd);

	EXPECT_EQ(index.page_count, -1) << count;
	EXPECT_EQ(index.refusal, INDEX_COUNT_BEYOND_FILE) << count;
	EXPECT_EQ(index.records, nullptr) << count;
    }
}

/*
 * A two-page document of exactly 900 bytes holds up to 100 pages of
 * SMALLEST_PAGE bytes: a count of 100 is taken, as any count above the
 * pages present is, while 101 is refused.
 */
TEST(DeclaredCount, MoreThanTheFileCanHoldIsRefused)
{
    for (int count : {100, 101}) {
	std::string text = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(count)
		+ "\n%%Page: 1 1\np\n%%Page: 2 2\n";
	text += filler(100 * SMALLEST_PAGE - text.size());
	TempDocument file(text);
	PageIndex index(file.fd);

	ASSERT_EQ(index.file_size, 100 * SMALLEST_PAGE);
	if (count == 100) {
	    EXPECT_EQ(index.page_count, 100);
	    EXPECT_EQ(index.refusal, INDEX_OK);
	    EXPECT_EQ(block_of(index, 3), "");
	} else {
	    EXPECT_EQ(index.page_count, -1);
	    EXPECT_EQ(index.refusal, INDEX_COUNT_BEYOND_FILE);
	    EXPECT_EQ(index.records, nullptr);
	}
    }
}

/*
 * Builds an index under a memory limit of 256 MB in a child process, on
 * a sparse file of 1 GB, which could hold the pages declared; exits with
 * 0 for a made index, 1 for INDEX_NO_MEMORY, 2 otherwise.
 */
void
index_under_memory_limit(const std::string &count)
{
    TempDocument file("%!PS-Adobe-3.0\n%%Pages: " + count
	    + "\n%%Page: 1 1\np\n%%Page: 2 2\np\n");
    struct rlimit limit = {256 << 20, 256 << 20};

    if (!make_sparse(file, (off_t) 1 << 30)
	    || setrlimit(RLIMIT_AS, &limit) != 0) {
	_exit(3);
    }
    PageIndex index(file.fd);
    if (index.page_count == std::stoi(count) && index.records != nullptr) {
	_exit(0);
    }
    _exit(index.page_count == -1 && index.refusal == INDEX_NO_MEMORY ? 1 : 2);
}

TEST(DeclaredCount, RecordArrayBeyondMemoryIsRefused)
{
    TempDocument probe("");
    if (!make_sparse(probe, (off_t) 1 << 30)) {
	GTEST_SKIP() << "no cheap sparse file of 1 GB here";
    }
    EXPECT_EXIT(index_under_memory_limit("100000000"),
	    testing::ExitedWithCode(1), "");
    EXPECT_EXIT(index_under_memory_limit("1000"),
	    testing::ExitedWithCode(0), "");
}

/*
 * Makes a change to the file again and again, since file times are
 * coarse, until the given time of its status shows it.  Returns false
 * when a change or fstat fails, or the time never moves.
 */
bool
repeat_until_time_moves(int fd, struct timespec stat::*time,
	const std::function<bool(int)> &change)
{
    struct stat before, after;

    if (fstat(fd, &before) != 0) {
	return false;
    }
    for (int tries = 0; tries < 200; tries++) {
	if (!change(tries) || fstat(fd, &after) != 0) {
	    return false;
	}
	if ((after.*time).tv_sec != (before.*time).tv_sec
		|| (after.*time).tv_nsec != (before.*time).tv_nsec) {
	    return true;
	}
	struct timespec pause = {0, 5 * 1000 * 1000};
	nanosleep(&pause, nullptr);
    }
    return false;
}

/* Rewrites bytes of the file until its modification time shows it. */
bool
rewrite_visibly(TempDocument &file, off_t at, const std::string &bytes)
{
    return repeat_until_time_moves(file.fd, &stat::st_mtim, [&](int) {
	return pwrite(file.fd, bytes.data(), bytes.size(), at)
		== (ssize_t) bytes.size();
    });
}

TEST(ChangedInput, ShrunkFileGivesNoBlock)
{
    TempDocument file(three_pages);
    PageIndex index(file.fd);
    size_t third = three_pages.find("%%Page: 3");

    ASSERT_EQ(index.page_count, 3);
    EXPECT_EQ(block_of(index, 2).substr(0, 11), "%%Page: 2 2");
    ASSERT_EQ(index.page_size_with_preamble(3),
	    (int) (three_pages.size() - third) + index.records[0].length);
    ASSERT_EQ(ftruncate(file.fd, (off_t) third + 4), 0);
    EXPECT_EQ(block_of(index, 3), "<null -1>");
    EXPECT_EQ(index.read_failure, READ_CHANGED);
    EXPECT_EQ(block_of(index, 2), "<null -1>");
    EXPECT_EQ(index.read_failure, READ_CHANGED);
}

TEST(ChangedInput, RewrittenFileGivesNoBlock)
{
    TempDocument file(three_pages);
    PageIndex index(file.fd);

    ASSERT_EQ(index.page_count, 3);
    EXPECT_EQ(block_of(index, 1).substr(0, 14), "%!PS-Adobe-3.0");
    ASSERT_TRUE(rewrite_visibly(file, (off_t) three_pages.find("(three)"),
	    "(THREE)"));
    EXPECT_EQ(block_of(index, 3), "<null -1>");
    EXPECT_EQ(index.read_failure, READ_CHANGED);
    EXPECT_EQ(block_of(index, 0), "<null -1>");
    EXPECT_EQ(index.read_failure, READ_CHANGED);
}

/*
 * Gives the file a second link, a new name and a new mode until its
 * change time shows it, leaving its bytes and modification time alone.
 */
bool
relink_visibly(TempDocument &file)
{
    std::string second = file.path + ".link";
    std::string moved = file.path + ".moved";

    if (link(file.path.c_str(), second.c_str()) != 0
	    || rename(file.path.c_str(), moved.c_str()) != 0
	    || rename(moved.c_str(), file.path.c_str()) != 0
	    || unlink(second.c_str()) != 0) {
	return false;
    }
    return repeat_until_time_moves(file.fd, &stat::st_ctim, [&](int tries) {
	return fchmod(file.fd, tries % 2 ? 0600 : 0400) == 0;
    });
}

TEST(ChangedInput, NewLinkNameOrModeStillGivesBlocks)
{
    TempDocument file(three_pages);
    PageIndex index(file.fd);

    ASSERT_EQ(index.page_count, 3);
    EXPECT_EQ(block_of(index, 1).substr(0, 14), "%!PS-Adobe-3.0");
    ASSERT_TRUE(relink_visibly(file));
    EXPECT_EQ(block_of(index, 2), "%%Page: 2 2\n(two, a longer page than "
	    "the others) pop showpage\n");
    EXPECT_EQ(block_of(index, 0), three_pages.substr(0,
	    three_pages.find("%%Page: 1")));
}

/*
 * A read that the system refuses, while the input stays as it was: the
 * index's descriptor is replaced by one open for writing only, on the
 * same file.  Both the read of a located block and the page search that
 * locates one keep the system's reason; a block read afterwards clears
 * it.
 */
TEST(ReadFailure, SystemsReasonIsKept)
{
    TempDocument file(three_pages);
    PageIndex index(file.fd);

    ASSERT_EQ(index.page_count, 3);
    EXPECT_EQ(block_of(index, 1).substr(0, 14), "%!PS-Adobe-3.0");
    EXPECT_EQ(index.read_failure, READ_OK);
    int readable = dup(index.fd);
    int write_only = open(file.path.c_str(), O_WRONLY);
    ASSERT_GE(write_only, 0);
    ASSERT_EQ(dup2(write_only, index.fd), index.fd);
    close(write_only);

    for (int page : {0, 2}) {
	index.read_failure = READ_OK;
	index.read_errno = 0;
	EXPECT_EQ(block_of(index, page), "<null -1>") << "page " << page;
	EXPECT_EQ(index.read_failure, READ_ERROR) << "page " << page;
	EXPECT_EQ(index.read_errno, EBADF) << "page " << page;
    }
    EXPECT_EQ(index.records[2].length, -1);
    ASSERT_EQ(dup2(readable, index.fd), index.fd);
    close(readable);
    EXPECT_EQ(block_of(index, 2).substr(0, 11), "%%Page: 2 2");
    EXPECT_EQ(index.read_failure, READ_OK);
}

/*
 * Reads the last page of a sparse file of 1 GB under a memory limit of
 * 256 MB in a child process; exits with 0 when the page buffer could not
 * grow and the block's length is kept, 1 otherwise.
 */
void
read_beyond_memory_limit()
{
    std::string text = "%!PS-Adobe-3.0\n%%Pages: 2\n%%Page: 1 1\np\n"
	    "%%Page: 2 2\np\n";
    TempDocument file(text);
    struct rlimit limit = {256 << 20, 256 << 20};
    int second = (int) text.find("%%Page: 2");

    if (!make_sparse(file, (off_t) 1 << 30)
	    || setrlimit(RLIMIT_AS, &limit) != 0) {
	_exit(3);
    }
    PageIndex index(file.fd);
    int length = -2;
    bool refused = index.read_page(1, &length) != nullptr
	    && index.read_page(2, &length) == nullptr && length == -1
	    && index.read_failure == READ_NO_MEMORY
	    && index.read_size == (1 << 30) - second;
    _exit(refused ? 0 : 1);
}

TEST(ReadFailure, NoMemoryKeepsTheBlocksLength)
{
    TempDocument probe("");
    if (!make_sparse(probe, (off_t) 1 << 30)) {
	GTEST_SKIP() << "no cheap sparse file of 1 GB here";
    }
    EXPECT_EXIT(read_beyond_memory_limit(), testing::ExitedWithCode(0), "");
}

/* A document of five pages made by groff, split back into its pages. */
TEST(RealDocument, GroffPagesAddUpToTheFile)
{
    FILE *groff = popen("printf '.LP\\none\\n.bp\\ntwo\\n.bp\\nthree\\n.bp\\n"
	    "four\\n.bp\\nfive\\n' | groff -ms -Tps", "r");
    ASSERT_NE(groff, nullptr);
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, groff)) > 0) {
	text.append(chunk, got);
    }
    ASSERT_EQ(pclose(groff), 0);
    TempDocument file(text);
    PageIndex index(file.fd);

    ASSERT_EQ(index.page_count, 5);
    EXPECT_EQ(index.records[0].length, (int) text.find("%%Page: 1 1"));
    std::string joined = block_of(index, 1);
    for (int page = 2; page <= 5; page++) {
	std::string block = block_of(index, page);
	std::string line = "%%Page: " + std::to_string(page) + " "
		+ std::to_string(page) + "\n";
	EXPECT_EQ(block.substr(0, line.size()), line);
	joined += block;
    }
    EXPECT_EQ(joined, text);
    EXPECT_NE(block_of(index, 5).find("%%Trailer"), std::string::npos);
}

}
