/*
 * psfile_fuzz.cpp --
 *
 *	libFuzzer target of the page index: each input becomes a file in
 *	memory, is indexed, and every page is read in order.  Besides the
 *	sanitizers' checks, the blocks must be the input's own bytes, lie
 *	one after the other from the preamble on and leave no byte out, and
 *	pages of two and more must begin with their "%%Page:" line; the
 *	count and the records must be those of the plain account in
 *	psfile_model.
 */

#include "psfile.h"
#include "psfile_model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

/*
 * A declared count can ask for a record array of up to 2 GB: let such
 * allocations fail, as memory that is not there would, so that the
 * refusal is fuzzed instead of the machine's memory.
 */
#define ALLOCATION_LIMIT_MB 64
#define TEXT_OF(value) #value
#define TEXT_OF_VALUE(value) TEXT_OF(value)

extern "C" const char *
__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb="
	    TEXT_OF_VALUE(ALLOCATION_LIMIT_MB);
}

/* Ends the run with a report when an expectation does not hold. */
static void
require(bool holds, const char *what)
{
    if (!holds) {
	fprintf(stderr, "psfile_fuzz: %s\n", what);
	abort();
    }
}

/* A file in memory holding the input; -1 when none can be made. */
static int
input_file(const uint8_t *data, size_t size)
{
    int fd = memfd_create("psfile-fuzz", MFD_CLOEXEC);
    size_t done = 0;

    if (fd < 0) {
	return -1;
    }
    while (done < size) {
	ssize_t wrote = write(fd, data + done, size - done);
	if (wrote <= 0) {
	    close(fd);
	    return -1;
	}
	done += (size_t) wrote;
    }
    return fd;
}

/* Reads one block and checks that it is the input's bytes at start. */
static void
check_block(PageIndex &index, int page, const uint8_t *data, size_t size,
	int64_t start, int64_t length)
{
    int got = -2;
    const char *block = index.read_page(page, &got);

    require(block != nullptr, "a block of an unchanged input was refused");
    require(got == length, "block length differs from its records");
    require(start >= 0 && start + length <= (int64_t) size,
	    "block lies outside the input");
    require(length == 0 || memcmp(block, data + start, (size_t) length) == 0,
	    "block differs from the input's bytes");
}

/* Checks the pages in order, as the splitter reads them. */
static void
check_pages(PageIndex &index, const uint8_t *data, size_t size)
{
    const PageRecord &preamble = index.records[0];
    int64_t end = preamble.length;

    for (int page = 1; page <= index.page_count; page++) {
	int expected_size = index.page_size_with_preamble(page);
	const PageRecord &r = index.records[page];
	require(r.length >= 0, "page left unlocated");
	require(expected_size == (r.length == 0 ? 0
		: r.length + preamble.length), "page size with preamble");
	if (page == 1) {
	    require(r.offset == preamble.length, "page 1 not after preamble");
	    check_block(index, 1, data, size, 0, (int64_t) r.offset + r.length);
	} else if (r.length > 0) {
	    require(r.offset == end, "page does not follow its predecessor");
	    require(memcmp(data + r.offset, "%%Page:", 7) == 0
		    && data[r.offset - 1] == '\n',
		    "page does not begin with its own page line");
	    check_block(index, page, data, size, r.offset, r.length);
	} else {
	    check_block(index, page, data, size, 0, 0);
	}
	if (r.length == 0) {
	    require(end == (int64_t) size,
		    "bytes after the last page found lie in no page");
	    /* Every later page has length 0 too: look at the next only. */
	    if (page < index.page_count) {
		check_block(index, page + 1, data, size, 0, 0);
		require(index.records[page + 1].length == 0,
			"page after an empty page is not empty");
	    }
	    return;
	}
	end = (int64_t) r.offset + r.length;
	if (page == index.page_count) {
	    require(end == (int64_t) size, "last page does not reach the end");
	}
    }
}

/* Compares the records located so far with the plain account's. */
static void
check_records(PageIndex &index, const ModelIndex &model)
{
    size_t known = model.records.size();

    for (size_t j = 0; j < known; j++) {
	require(index.records[j].offset == model.records[j].offset
		&& index.records[j].length == model.records[j].length,
		"record differs from the plain account");
    }
    if (known <= (size_t) index.page_count) {
	require(index.records[known].offset == -1
		&& index.records[known].length == 0,
		"page after an empty page is not unlocated and empty");
    }
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = input_file(data, size);
    ModelIndex model = model_index(data, size);

    if (fd < 0) {
	return 0;
    }
    {
	PageIndex index(fd);
	bool too_many = model.page_count > 0
		&& ((int64_t) model.page_count + 1) * (int64_t) sizeof(PageRecord)
		    > ((int64_t) ALLOCATION_LIMIT_MB << 20);

	require(index.file_size == (int64_t) size, "file size");
	if (model.count_beyond_file) {
	    require(index.page_count == -1
		    && index.refusal == INDEX_COUNT_BEYOND_FILE
		    && index.records == nullptr,
		    "count beyond the file not refused");
	} else if (too_many) {
	    require(index.page_count == -1 && index.refusal == INDEX_NO_MEMORY
		    && index.records == nullptr, "record array not refused");
	} else {
	    require(index.page_count == model.page_count,
		    "page count differs from the plain account");
	}
	if (index.page_count < 0) {
	    require(index.records == nullptr, "records without pages");
	} else {
	    require(index.page_count >= 1 && index.records != nullptr,
		    "page count without records");
	    require(index.refusal == INDEX_OK, "refusal with records");
	    const PageRecord &preamble = index.records[0];
	    require(preamble.offset == 0 && preamble.length >= 2
		    && preamble.length <= (int64_t) size, "preamble record");
	    check_block(index, 0, data, size, 0, preamble.length);
	    check_pages(index, data, size);
	    check_records(index, model);
	}
    }
    close(fd);
    return 0;
}
