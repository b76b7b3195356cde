/*
 * psfile_bench.cpp --
 *
 *	Measures what indexing a document costs: the bytes and read calls
 *	that building the page index takes (the header and the search for
 *	page 1), those that locating every page takes as well, and the
 *	time, beside reading the whole file once.  Byte and call counts come
 *	from the process's own I/O accounting (/proc/self/io).
 *
 *	Usage: psfile_bench file [rounds]
 */

#include "psfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

struct IoCount {
    long long bytes;	/* rchar: bytes asked of read calls */
    long long calls;	/* syscr: read calls */
};

/* The process's read bytes and calls so far; false when unknown. */
static bool
io_count(IoCount *count)
{
    FILE *io = fopen("/proc/self/io", "r");
    char line[128];

    if (io == nullptr) {
	return false;
    }
    count->bytes = count->calls = -1;
    while (fgets(line, sizeof line, io) != nullptr) {
	sscanf(line, "rchar: %lld", &count->bytes);
	sscanf(line, "syscr: %lld", &count->calls);
    }
    fclose(io);
    return count->bytes >= 0 && count->calls >= 0;
}

static double
seconds_now()
{
    struct timespec now;

    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

enum Work { BUILD_INDEX, LOCATE_PAGES, READ_WHOLE };

/*
 * Builds an index and, when asked, locates every page in order, as the
 * splitter does while it writes them; returns the page count.
 */
static int
index_pages(int fd, bool locate)
{
    PageIndex index(fd);

    for (int page = 1; locate && page <= index.page_count; page++) {
	index.page_size_with_preamble(page);
    }
    return index.page_count;
}

/* Reads the whole file once, as a program that scans it would. */
static long long
read_whole(int fd)
{
    static char chunk[65536];
    long long total = 0;
    ssize_t got;

    lseek(fd, 0, SEEK_SET);
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
	total += got;
    }
    return total;
}

/* Runs one way of reading rounds times and reports its cost per round. */
static bool
report(const char *what, int fd, int rounds, long long file_size, Work work)
{
    IoCount before, after;
    double fastest = 1e9;

    if (!io_count(&before)) {
	return false;
    }
    for (int i = 0; i < rounds; i++) {
	double start = seconds_now();
	if (work == READ_WHOLE) {
	    read_whole(fd);
	} else {
	    index_pages(fd, work == LOCATE_PAGES);
	}
	double took = seconds_now() - start;
	fastest = took < fastest ? took : fastest;
    }
    if (!io_count(&after)) {
	return false;
    }
    long long bytes = (after.bytes - before.bytes) / rounds;
    long long calls = (after.calls - before.calls) / rounds;
    printf("%-34s %10lld bytes (%5.1f%% of the file) in %6lld reads, "
	    "%8.3f ms\n", what, bytes, 100.0 * bytes / file_size, calls,
	    fastest * 1e3);
    return true;
}

int
main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
	fprintf(stderr, "usage: psfile_bench file [rounds]\n");
	return 1;
    }
    int rounds = argc == 3 ? atoi(argv[2]) : 20;
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0 || rounds < 1) {
	perror(argv[1]);
	return 1;
    }
    long long file_size = lseek(fd, 0, SEEK_END);
    int pages = index_pages(fd, false);
    if (pages < 2) {
	fprintf(stderr, "%s: no document of several pages\n", argv[1]);
	return 1;
    }
    printf("%s: %lld bytes, %d pages; per round, fastest time of %d\n",
	    argv[1], file_size, pages, rounds);
    if (!report("build the index (header, page 1):", fd, rounds, file_size,
		BUILD_INDEX)
	    || !report("build it and locate every page:", fd, rounds,
		file_size, LOCATE_PAGES)
	    || !report("read the whole file once:", fd, rounds, file_size,
		READ_WHOLE)) {
	fprintf(stderr, "psfile_bench: no I/O accounting in /proc/self/io\n");
	return 1;
    }
    return 0;
}
