/*
 * psfile.cpp --
 *
 *	The page index of a structured PostScript document.  The header
 *	scan and the page search read the input in windows of at most
 *	PAGE_WINDOW bytes, always positioned from the start of the file;
 *	pages are located lazily, in increasing order, and each block is
 *	read into one buffer that every index of the process shares.
 */

#include "psfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

/*
 * The buffer into which every block is read.  It only grows, to the
 * longest block asked for, and lives until the process ends.
 */
static char *page_buffer = nullptr;
static int page_buffer_size = 0;

/* Where an empty block points while there is no page buffer. */
static const char no_bytes[1] = {0};

/*
 *----------------------------------------------------------------------
 *
 * read_at --
 *
 *	Reads count bytes of the file open on fd, from position on, into
 *	buffer.  Every read is positioned from the start of the file; a
 *	read that brings fewer bytes goes on where it stopped, so that
 *	only the end of the file or an error cuts the bytes short.
 *
 * Results:
 *	true when all count bytes arrived, false otherwise; errno then
 *	holds the system's reason, or 0 when the file ended first.
 *
 *----------------------------------------------------------------------
 */

static bool
read_at(int fd, int64_t position, char *buffer, int64_t count)
{
    int64_t done = 0;

    while (done < count) {
	if (lseek(fd, (off_t) (position + done), SEEK_SET) == (off_t) -1) {
	    return false;
	}
	ssize_t got = read(fd, buffer + done, (size_t) (count - done));
	if (got < 0 && errno == EINTR) {
	    continue;
	}
	if (got == 0) {
	    errno = 0;
	}
	if (got <= 0) {
	    return false;
	}
	done += got;
    }
    return true;
}

/*
 * ValueText --
 *
 *	The bytes from which one value is read, starting at a file
 *	position: first those of a window already read, then, when the
 *	value runs on past that window's end and reading is allowed,
 *	further windows read from the file at the value's current
 *	position.  Past the end of the file there are no bytes.  A value is
 *	thus always judged whole, on bytes that were read, never beyond.
 */

class ValueText {
public:
    ValueText(int fd, int64_t file_size, const char *data, int length,
	    int64_t data_start, int64_t position, bool may_read)
	: position(position), incomplete(false), fd(fd),
	  file_size(file_size), data(data), data_length(length),
	  data_start(data_start), may_read(may_read) {}

    int byte(int ahead);
    void skip(int count) { position += count; }

    int64_t position;	/* file position of the next byte of the value */
    bool incomplete;	/* a byte of the value was needed but not read */

private:
    int fd;
    int64_t file_size;
    const char *data;
    int data_length;
    int64_t data_start;
    bool may_read;
    char window[PAGE_WINDOW];
};

/*
 *----------------------------------------------------------------------
 *
 * ValueText::byte --
 *
 *	Gives the byte that lies ahead bytes (fewer than WINDOW_OVERLAP)
 *	after the value's current position, reading a new window from that
 *	position when the bytes at hand do not hold it.
 *
 * Results:
 *	The byte (0 to 255), or -1 at the end of the file and when the byte
 *	could not be had; the latter also sets incomplete.
 *
 *----------------------------------------------------------------------
 */

int
ValueText::byte(int ahead)
{
    int64_t at = position + ahead;

    if (at >= file_size) {
	return -1;
    }
    if (at >= data_start && at < data_start + data_length) {
	return (unsigned char) data[at - data_start];
    }
    if (!may_read || incomplete) {
	incomplete = true;
	return -1;
    }
    int64_t n = file_size - position;
    if (n > PAGE_WINDOW) {
	n = PAGE_WINDOW;
    }
    if (!read_at(fd, position, window, n)) {
	incomplete = true;
	return -1;
    }
    data = window;
    data_start = position;
    data_length = (int) n;
    return (unsigned char) data[at - data_start];
}

/*
 *----------------------------------------------------------------------
 *
 * skip_spaces --
 *
 *	Passes over the space bytes at the start of a value; tabs and
 *	other white space are not skipped.
 *
 *----------------------------------------------------------------------
 */

static void
skip_spaces(ValueText &text)
{
    while (text.byte(0) == ' ') {
	text.skip(1);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * starts_with --
 *
 *	Tells whether the value's bytes begin with a word of fewer than
 *	WINDOW_OVERLAP bytes.
 *
 * Results:
 *	true when every byte of the word is there and equal.
 *
 *----------------------------------------------------------------------
 */

static bool
starts_with(ValueText &text, const char *word)
{
    for (int i = 0; word[i] != '\0'; i++) {
	if (text.byte(i) != (unsigned char) word[i]) {
	    return false;
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * read_number --
 *
 *	Reads a decimal number as strtol does in base 10: leading white
 *	space, an optional sign, digits up to the first other byte; text
 *	without digits reads as 0.  A value beyond the signed 32-bit range
 *	saturates at its nearer end, as strtol saturates at the range of
 *	long, so that no label or count wraps round.
 *
 * Results:
 *	The number.
 *
 *----------------------------------------------------------------------
 */

static int32_t
read_number(ValueText &text)
{
    const int64_t beyond = (int64_t) INT32_MAX + 2;
    bool negative = false;
    int64_t magnitude = 0;
    int c;

    while ((c = text.byte(0)) == ' ' || c == '\t' || c == '\n' || c == '\v'
	    || c == '\f' || c == '\r') {
	text.skip(1);
    }
    if (c == '+' || c == '-') {
	int next = text.byte(1);
	if (next < '0' || next > '9') {
	    return 0;
	}
	negative = (c == '-');
	text.skip(1);
    }
    while ((c = text.byte(0)) >= '0' && c <= '9') {
	magnitude = magnitude * 10 + (c - '0');
	if (magnitude > beyond) {
	    magnitude = beyond;
	}
	text.skip(1);
    }
    if (negative) {
	return magnitude > (int64_t) INT32_MAX + 1 ? INT32_MIN
		: (int32_t) -magnitude;
    }
    return magnitude > INT32_MAX ? INT32_MAX : (int32_t) magnitude;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::PageIndex --
 *
 *	Builds the index of the document open on descriptor, which stays
 *	the caller's: scans the header, finds page 1 and makes the record
 *	array.
 *
 * Results:
 *	page_count is -1 (not PostScript, or refused: see refusal), 1 (one
 *	page) or the declared page count with records made.  A count of
 *	more pages than the input's size can hold is refused before any
 *	record is made.
 *
 *----------------------------------------------------------------------
 */

PageIndex::PageIndex(int descriptor)
    : fd(dup(descriptor)), file_size(-1), max_label(0), page_count(-1),
      records(nullptr), refusal(INDEX_OK), read_failure(READ_OK),
      read_errno(0), read_size(0), modified_at(), search_failed(false)
{
    PageRecord preamble = {-1, -1};

    if (read_file_size() < 0) {
	return;
    }
    int count = scan_header(&preamble);
    if (count < 0) {
	return;
    }
    if (count > 1 && (int64_t) count * SMALLEST_PAGE > file_size) {
	refusal = INDEX_COUNT_BEYOND_FILE;
	return;
    }

    /*
     * The count comes from the document and may be as large as an int:
     * the array's size in bytes, like every size here, must fit a signed
     * 32-bit count, and memory may not be there for it.
     */
    size_t entries = (size_t) count + 1;
    if (entries > (size_t) INT32_MAX / sizeof(PageRecord)) {
	refusal = INDEX_NO_MEMORY;
	return;
    }
    records = new (std::nothrow) PageRecord[entries];
    if (records == nullptr) {
	refusal = INDEX_NO_MEMORY;
	return;
    }
    records[0] = preamble;
    for (size_t i = 1; i < entries; i++) {
	records[i].offset = -1;
	records[i].length = -1;
    }
    page_count = count;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::~PageIndex --
 *
 *	Frees the record array and closes the index's own descriptor; the
 *	shared page buffer stays.
 *
 *----------------------------------------------------------------------
 */

PageIndex::~PageIndex()
{
    delete[] records;
    if (fd >= 0) {
	close(fd);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::read_file_size --
 *
 *	Takes the input's size and modification time from its file
 *	status.  An input of 2^31 bytes or more lies beyond the positions
 *	of the index and is refused.
 *
 * Results:
 *	1 on success; -1 when fstat fails or the input is too large (then
 *	refusal says so).
 *
 *----------------------------------------------------------------------
 */

int
PageIndex::read_file_size()
{
    struct stat status;

    if (fstat(fd, &status) < 0) {
	return -1;
    }
    if (status.st_size > INT32_MAX) {
	refusal = INDEX_TOO_LARGE;
	return -1;
    }
    file_size = (int32_t) status.st_size;
    modified_at = status.st_mtim;
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::input_unchanged --
 *
 *	Tells whether the input still has the size and the modification
 *	time it had when the index was built, so that the records still
 *	describe it.  Only what a change of the contents alters counts: a
 *	new link, a rename or a chmod changes the change time alone and
 *	leaves the pages as they were.
 *
 * Results:
 *	true when nothing shows a change.
 *
 *----------------------------------------------------------------------
 */

bool
PageIndex::input_unchanged()
{
    struct stat status;

    return fstat(fd, &status) == 0 && status.st_size == file_size
	    && status.st_mtim.tv_sec == modified_at.tv_sec
	    && status.st_mtim.tv_nsec == modified_at.tv_nsec;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::match_prefix --
 *
 *	Compares the start of n data bytes with a keyword, byte by byte.
 *
 * Results:
 *	1 when every byte of the keyword lies within the data and equals
 *	the data byte at its position, else 0.
 *
 *----------------------------------------------------------------------
 */

int
PageIndex::match_prefix(const char *keyword, const char *data, int n)
{
    size_t length = strlen(keyword);

    return n >= 0 && length <= (size_t) n
	    && memcmp(keyword, data, length) == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::find_line --
 *
 *	Looks for the first line of n data bytes that begins with keyword.
 *	Only a line feed ends a line; a line feed that is the last byte
 *	starts no line.
 *
 * Results:
 *	The line's offset in the data, or -1.
 *
 *----------------------------------------------------------------------
 */

int
PageIndex::find_line(const char *data, int n, const char *keyword)
{
    int start = 0;

    while (start < n) {
	if (match_prefix(keyword, data + start, n - start)) {
	    return start;
	}
	const char *feed = (const char *) memchr(data + start, '\n',
		(size_t) (n - start));
	if (feed == nullptr) {
	    break;
	}
	start = (int) (feed - data) + 1;
    }
    return -1;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::find_last_line --
 *
 *	Looks for the last line of n data bytes that begins with keyword.
 *	The bytes before the first line feed count as a line even when the
 *	data begin inside one; empty lines are skipped, and a line matches
 *	only on its own bytes.
 *
 * Results:
 *	The offset of the matching line's first byte, or -1.
 *
 *----------------------------------------------------------------------
 */

int
PageIndex::find_last_line(const char *data, int n, const char *keyword)
{
    int end = n;

    while (end >= 0) {
	int start = end;
	while (start > 0 && data[start - 1] != '\n') {
	    start--;
	}
	if (end > start && match_prefix(keyword, data + start, end - start)) {
	    return start;
	}
	end = start - 1;
    }
    return -1;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::find_next_page --
 *
 *	Searches the input, window by window from position from, for the
 *	next "%%Page:" line whose label is not below max_label.  Only the
 *	first page line of a window is judged, and never one at its offset
 *	0.  A label that runs to the end of a window while the file goes on
 *	is read on from the file, so that the line is judged where it was
 *	found, on its whole label.  When it is passed over, the next window
 *	starts WINDOW_OVERLAP bytes before this one's end, as after any
 *	other window, so that a page line soon after it is still seen.
 *
 * Results:
 *	The file position of the line accepted (max_label becomes its
 *	label), or -1 when none is found or a window cannot be read whole
 *	(then search_failed is set).
 *
 *----------------------------------------------------------------------
 */

int
PageIndex::find_next_page(int64_t from)
{
    char window[PAGE_WINDOW];

    search_failed = false;
    for (;;) {
	int64_t n = file_size - from;
	if (n > PAGE_WINDOW) {
	    n = PAGE_WINDOW;
	}
	if (n <= 0) {
	    return -1;
	}
	if (!read_at(fd, from, window, n)) {
	    search_failed = true;
	    return -1;
	}
	int c = find_line(window, (int) n, "%%Page:");
	if (c > 0) {
	    /* The byte after the colon separates; the label follows it. */
	    ValueText label_text(fd, file_size, window, (int) n, from,
		    from + c + 8, true);
	    int32_t label = read_number(label_text);
	    if (label_text.incomplete) {
		search_failed = true;
		return -1;
	    }
	    if (label >= max_label) {
		max_label = label;
		return (int) (from + c);
	    }
	}
	if (from + n >= file_size) {
	    return -1;
	}
	from += n - WINDOW_OVERLAP;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::read_page_count --
 *
 *	Reads the page count that the first "%%Pages:" line of the first
 *	window (n bytes) declares, or, when its value is "(atend)", the one
 *	that the last "%%Pages:" line of the file's last window declares.
 *	A value cut by the end of the first window is read on from the
 *	file, so that it is judged whole.  The first window may be
 *	overwritten.
 *
 * Results:
 *	The count; 0 or less when there is none, it cannot be read or it is
 *	no positive number.  *value_start becomes the file position of the
 *	header's value, after the spaces that precede it.
 *
 *----------------------------------------------------------------------
 */

int32_t
PageIndex::read_page_count(char *window, int n, int64_t *value_start)
{
    int line = find_line(window, n, "%%Pages:");

    *value_start = 0;
    if (line < 0) {
	return 0;
    }
    ValueText value(fd, file_size, window, n, 0, line + 8, true);
    skip_spaces(value);
    *value_start = value.position;
    if (!starts_with(value, "(atend)")) {
	int32_t count = read_number(value);
	return value.incomplete ? 0 : count;
    }
    if (value.incomplete) {
	return 0;
    }

    int last_n = n;
    if (file_size > PAGE_WINDOW) {
	last_n = PAGE_WINDOW;
	if (!read_at(fd, file_size - PAGE_WINDOW, window, last_n)) {
	    return 0;
	}
    }
    int last = find_last_line(window, last_n, "%%Pages:");
    if (last < 0) {
	return 0;
    }
    /* The last window ends with the file, so no value is cut there. */
    int64_t last_start = file_size - last_n;
    ValueText trailer(fd, file_size, window, last_n, last_start,
	    last_start + last + 8, false);
    skip_spaces(trailer);
    return read_number(trailer);
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::scan_header --
 *
 *	Checks that the input is PostScript, reads its declared page count
 *	and searches for page 1, which must follow the header's
 *	"%%Pages:" value.  An input that begins with "%!" without the
 *	structure needed gets the one-page fallback: a preamble of the two
 *	bytes "%!" and one page after it.
 *
 * Results:
 *	The page count, 1 for the fallback, or -1 for not PostScript.  The
 *	preamble record is filled whenever the result is not -1.
 *
 *----------------------------------------------------------------------
 */

int
PageIndex::scan_header(PageRecord *preamble)
{
    char window[PAGE_WINDOW];
    int n = file_size < PAGE_WINDOW ? file_size : PAGE_WINDOW;

    if (!read_at(fd, 0, window, n)) {
	return -1;
    }
    if (!match_prefix("%!", window, n)) {
	return -1;
    }
    if (match_prefix("%!PS-Adobe-", window, n)) {
	int64_t value_start;
	int32_t count = read_page_count(window, n, &value_start);
	if (count > 0) {
	    max_label = 0;
	    int first = find_next_page(0);
	    if (first > value_start) {
		preamble->offset = 0;
		preamble->length = first;
		return count;
	    }
	}
    }
    preamble->offset = 0;
    preamble->length = 2;
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::locate_pages --
 *
 *	Locates every page record up to page, walking forward from the last
 *	one located: each page ends where the next accepted page line
 *	begins, the last page at the end of the file.  When a page's
 *	successor is not found, that page too runs to the end of the file,
 *	so that no byte of the document is lost, and every later page gets
 *	length 0.  When a window cannot be read, the page stays unlocated,
 *	and errno holds the failed read's reason, as read_at left it.
 *
 *----------------------------------------------------------------------
 */

void
PageIndex::locate_pages(int page)
{
    if (records[0].length == 2 && page == 1) {
	records[1].offset = 2;
	records[1].length = file_size - 2;
	return;
    }

    int known = page;
    while (records[known].length < 0) {
	known--;
    }
    int64_t p = (int64_t) records[known].offset + records[known].length;

    for (int j = known + 1; j <= page; j++) {
	if (j == page_count) {
	    records[j].offset = (int32_t) p;
	    records[j].length = (int32_t) (file_size - p);
	    return;
	}
	/* Past page j's own "%%Page:", where its label begins. */
	int next = find_next_page(p + 8);
	if (next < 0 && search_failed) {
	    return;
	}
	records[j].offset = (int32_t) p;
	if (next < 0) {
	    records[j].length = (int32_t) (file_size - p);
	    for (int later = j + 1; later <= page_count; later++) {
		records[later].length = 0;
	    }
	    return;
	}
	records[j].length = (int32_t) (next - p);
	p = next;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::read_page --
 *
 *	Reads one block into the shared page buffer, locating the pages up
 *	to it first: the preamble (page 0), the preamble with page 1 (page
 *	1), or a page alone.  The buffer grows to exactly the block's
 *	length when it is too short and never shrinks.
 *
 * Results:
 *	The block's address, its length stored through length; null and -1
 *	when page is out of range, the page could not be located, the
 *	buffer could not grow, the block could not be read whole, or the
 *	input changed since the index was built.  read_failure tells which.
 *
 *----------------------------------------------------------------------
 */

const char *
PageIndex::read_page(int page, int *length)
{
    *length = -1;
    read_failure = READ_OK;
    if (records == nullptr || page < 0 || page > page_count) {
	read_failure = READ_OUT_OF_RANGE;
	return nullptr;
    }
    if (records[page].length < 0) {
	locate_pages(page);
	if (records[page].length < 0) {
	    return fail_read(READ_ERROR, errno);
	}
    }

    int64_t start = records[page].offset;
    int64_t size = records[page].length;
    if (page == 1) {
	size += start;
	start = 0;
    }
    if (size > page_buffer_size) {
	char *grown = (char *) (page_buffer == nullptr
		? malloc((size_t) size)
		: realloc(page_buffer, (size_t) size));
	if (grown == nullptr) {
	    read_size = (int32_t) size;
	    return fail_read(READ_NO_MEMORY, 0);
	}
	page_buffer = grown;
	page_buffer_size = (int) size;
    }
    if (size > 0 && !read_at(fd, start, page_buffer, size)) {
	return fail_read(READ_ERROR, errno);
    }
    if (!input_unchanged()) {
	return fail_read(READ_CHANGED, 0);
    }
    *length = (int) size;
    /* An empty block asked for before any other has no buffer yet. */
    return page_buffer != nullptr ? page_buffer : no_bytes;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::fail_read --
 *
 *	Records why read_page hands out no block.  A read that failed is
 *	put down to a change of the input when the file ended before the
 *	bytes that the records promise (error 0) or the input shows a
 *	change, since a file that shrank or was rewritten under the index
 *	fails its reads for that reason; else to the system's reason.
 *
 * Results:
 *	Null, for read_page to return.
 *
 *----------------------------------------------------------------------
 */

const char *
PageIndex::fail_read(PageReadFailure failure, int error)
{
    if (failure == READ_ERROR && (error == 0 || !input_unchanged())) {
	failure = READ_CHANGED;
    }
    read_failure = failure;
    read_errno = error;
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * PageIndex::page_size_with_preamble --
 *
 *	Locates a page when needed and sizes it with the preamble.
 *
 * Results:
 *	The page's length plus the preamble's, 0 for a page of length 0,
 *	-1 when the page is out of range or could not be located.
 *
 *----------------------------------------------------------------------
 */

int
PageIndex::page_size_with_preamble(int page)
{
    if (records == nullptr || page < 1 || page > page_count) {
	return -1;
    }
    if (records[page].length < 0) {
	locate_pages(page);
	if (records[page].length < 0) {
	    return -1;
	}
    }
    if (records[page].length == 0) {
	return 0;
    }
    return records[page].length + records[0].length;
}
