/*
 * lzw_bench.cpp --
 *
 *	Measures the LZW encoder's throughput: encodes one file, held in
 *	memory, several times to /dev/null through the standard I/O
 *	library, as the splitter writes its files, and reports the best run.
 *
 *	Usage: lzw_bench file [runs] [copy-of-output]
 */

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "lzw.h"

/*
 * read_input --
 *	Reads the whole file into data.  Returns 0, or -1 after a message.
 */
static int
read_input(const char *path, std::string &data)
{
    FILE *f = fopen(path, "rb");
    char buf[65536];
    size_t n;

    if (f == nullptr) {
	fprintf(stderr, "lzw_bench: %s: %s\n", path, strerror(errno));
	return -1;
    }
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
	data.append(buf, n);
    }
    int failed = ferror(f);
    fclose(f);
    if (failed) {
	fprintf(stderr, "lzw_bench: %s: read error\n", path);
	return -1;
    }
    if (data.size() > 0x7FFFFFFF) {
	fprintf(stderr, "lzw_bench: %s: too large\n", path);
	return -1;
    }
    return 0;
}

/*
 * encode_to --
 *	Runs one stream over data to the file at path.  Returns the seconds
 *	it took, or -1 after a message.
 */
static double
encode_to(const char *path, const std::string &data)
{
    FILE *out = fopen(path, "wb");
    struct timespec start, stop;

    if (out == nullptr) {
	fprintf(stderr, "lzw_bench: %s: %s\n", path, strerror(errno));
	return -1;
    }
    clock_gettime(CLOCK_MONOTONIC, &start);
    lzw_begin(out);
    lzw_write(out, data.data(), static_cast<int>(data.size()));
    lzw_end(out);
    int failed = fflush(out);
    clock_gettime(CLOCK_MONOTONIC, &stop);
    if (fclose(out) != 0 || failed != 0) {
	fprintf(stderr, "lzw_bench: %s: %s\n", path, strerror(errno));
	return -1;
    }
    return static_cast<double>(stop.tv_sec - start.tv_sec)
	    + static_cast<double>(stop.tv_nsec - start.tv_nsec) / 1e9;
}

int
main(int argc, char **argv)
{
    std::string data;
    double best = -1;

    if (argc < 2 || argc > 4) {
	fprintf(stderr, "usage: lzw_bench file [runs] [copy-of-output]\n");
	return 1;
    }
    int runs = argc > 2 ? atoi(argv[2]) : 5;
    if (runs < 1) {
	fprintf(stderr, "lzw_bench: runs must be 1 or more\n");
	return 1;
    }
    if (read_input(argv[1], data) != 0) {
	return 1;
    }
    for (int i = 0; i < runs; i++) {
	double seconds = encode_to("/dev/null", data);
	if (seconds < 0) {
	    return 1;
	}
	if (best < 0 || seconds < best) {
	    best = seconds;
	}
    }
    if (argc > 3 && encode_to(argv[3], data) < 0) {
	return 1;
    }
    printf("%.1f MB in %.3f s: %.1f MB/s\n",
	    static_cast<double>(data.size()) / 1e6, best,
	    static_cast<double>(data.size()) / 1e6 / best);
    return 0;
}
