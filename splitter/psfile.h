/*
 * psfile.h --
 *
 *	The page index of a PostScript document that follows the document
 *	structuring conventions: its preamble and its pages, each handed out
 *	as one block of bytes.  The index reads its input only through its
 *	own duplicate of a descriptor and prints nothing; it reports through
 *	return values and fields, where -1 stands for not PostScript, not
 *	found and not yet located.
 */

#ifndef SPLITTER_PSFILE_H
#define SPLITTER_PSFILE_H

#include <cstdint>
#include <ctime>

/* One block of the input file; -1 in both fields while not located. */
struct PageRecord {
    int32_t offset;
    int32_t length;
};

/*
 * Why an index holds no records although the input may be PostScript.
 * page_count is -1 whenever refusal is not INDEX_OK.
 */
enum PageIndexRefusal {
    INDEX_OK = 0,
    INDEX_TOO_LARGE,	/* the input has 2^31 bytes or more */
    INDEX_COUNT_BEYOND_FILE,	/* the declared page count needs more
				 * bytes than the input has */
    INDEX_NO_MEMORY	/* the record array for the declared page count
			 * could not be made, or its size in bytes does not
			 * fit a signed 32-bit size */
};

/*
 * Why the last read_page handed out no block.
 */
enum PageReadFailure {
    READ_OK = 0,
    READ_OUT_OF_RANGE,	/* no such page, or an index without records */
    READ_CHANGED,	/* the input's size or modification time is not what
			 * it was when the index was built, or it ended
			 * before the block did */
    READ_NO_MEMORY,	/* the page buffer could not grow to the block's
			 * length, which read_size holds */
    READ_ERROR		/* the system refused a read or a seek; read_errno
			 * holds its reason */
};

constexpr int PAGE_WINDOW = 4096;
constexpr int WINDOW_OVERLAP = 8;

/*
 * The fewest bytes that a page takes.  A page begins with its "%%Page:"
 * line, and the next one is looked for from 8 bytes past that line's
 * start and never taken at a window's first byte, so every page but the
 * last holds at least the 7 bytes of the keyword, the byte after the
 * colon and the line feed that ends its last line.  The last page may be
 * 2 bytes shorter, but the preamble before the first page holds more
 * than 20 bytes ("%!PS-Adobe-", a line feed and "%%Pages:"), so a
 * document of N pages has more than N * SMALLEST_PAGE bytes: a declared
 * count above file_size / SMALLEST_PAGE cannot be honest.
 */
constexpr int SMALLEST_PAGE = 9;

class PageIndex {
public:
    explicit PageIndex(int descriptor);
    ~PageIndex();
    PageIndex(const PageIndex &) = delete;
    PageIndex &operator=(const PageIndex &) = delete;

    /*
     * Page 0 is the preamble, page 1 the preamble and page 1 as one block,
     * page n >= 2 that page alone.  The block lies in a buffer shared by
     * every index and lasts until the next read_page.  Returns null (and
     * stores -1 through length) when the block cannot be read whole, the
     * buffer cannot grow, the input changed since the index was built, or
     * page lies outside 0 to page_count: a block handed out always holds
     * the page's bytes.  read_failure says why a block was not handed
     * out.
     */
    const char *read_page(int page, int *length);

    /* Length of the page plus the preamble's, 0 for a page of length 0,
     * -1 when the page cannot be located (its input could not be read). */
    int page_size_with_preamble(int page);

    int fd;
    int32_t file_size;
    int32_t max_label;
    int32_t page_count;	/* -1 not PostScript, 1 one page, else the count */
    PageRecord *records;	/* page_count + 1 entries, or null */
    PageIndexRefusal refusal;
    PageReadFailure read_failure;	/* of the last read_page */
    int read_errno;	/* the system's reason, for READ_ERROR */
    int32_t read_size;	/* the block's length, for READ_NO_MEMORY */

private:
    int read_file_size();
    static int match_prefix(const char *keyword, const char *data, int n);
    static int find_line(const char *data, int n, const char *keyword);
    static int find_last_line(const char *data, int n, const char *keyword);
    int find_next_page(int64_t from);
    int32_t read_page_count(char *window, int n, int64_t *value_start);
    int scan_header(PageRecord *preamble);
    void locate_pages(int page);
    bool input_unchanged();
    const char *fail_read(PageReadFailure failure, int error);

    /* The input's identity when the index was built: a block is handed
     * out only while the input still has this size and this time. */
    timespec modified_at;
    /* Set when the last page search ended because a window could not be
     * read whole, so that "not found" is not taken for the document's. */
    bool search_failed;
};

#endif
