/*
 * skiv.cpp --
 *
 *	The page splitter's main program: reads the command line, has the
 *	page index scan the input document, makes sure that no output file
 *	exists yet and writes every page as a PostScript file of its own,
 *	"%s%02d.ps" from a prefix and the page number, with its body plain or
 *	compressed for PostScript's LZWDecode filter.  It talks to its user
 *	only through standard error and its exit status:
 *
 *	0  every page written
 *	1  bad command line, an input that cannot be opened, read or indexed,
 *	   or that is not PostScript
 *	2  a document that yields only one page
 *	3  an output file that cannot be created or written whole
 *	4  output files already exist, or their names cannot be checked
 *	   (each such name has been reported)
 *
 *	An interrupt, a request to terminate or a hang-up while a file is
 *	being written removes that file, and the process then ends by the
 *	signal; the files of earlier pages stay.
 */

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lzw.h"
#include "psfile.h"

/* The settings, written only while the command line is read. */
static const char *input_name = "<stdin>";
static const char *output_prefix = "p";
static int verbose_flag = 0;
static int compress_flag = 0;

/* The name under which the program was started, for its messages. */
static const char *program_name = "skiv";

/* Room for one output name and its terminating null byte. */
static const int OUTPUT_NAME_AREA = 1024;

/*
 * The name of the output file being written, formed before the file is
 * created, and whether that file exists and is not finished: a signal
 * handler removes it by these two alone.
 */
static char output_name[OUTPUT_NAME_AREA];
static volatile sig_atomic_t output_unfinished = 0;

/* The signals by which a user or the system ends a run from outside. */
static const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

/*
 *----------------------------------------------------------------------
 *
 * usage --
 *
 *	Writes the usage line, which names the program skiv whatever name
 *	it was started under, and ends the process with status 1.
 *
 *----------------------------------------------------------------------
 */

[[noreturn]] static void
usage()
{
    fputs("-usage: skiv [-lz] [-p fileprefix] [-v] [file]\n", stderr);
    exit(1);
}

/*
 *----------------------------------------------------------------------
 *
 * skip_leading_comments --
 *
 *	Passes over the leading comment lines and empty lines of a block;
 *	CR, LF and CR LF all end a line.
 *
 * Results:
 *	The first byte of the block's first line that neither is empty nor
 *	begins with "%", with *length set to the bytes from there to the
 *	block's end; the block's end and 0 when there is no such line.
 *
 *----------------------------------------------------------------------
 */

static const char *
skip_leading_comments(const char *data, int *length)
{
    int in_comment = 0;

    for (int i = 0; i < *length; i++) {
	char c = data[i];

	if (c == '\r' || c == '\n') {
	    in_comment = 0;
	} else if (c == '%') {
	    in_comment = 1;
	} else if (!in_comment) {
	    *length -= i;
	    return data + i;
	}
    }
    data += *length;
    *length = 0;
    return data;
}

/*
 *----------------------------------------------------------------------
 *
 * write_page_data --
 *
 *	Sends a block to an output file, through the LZW encoder when the
 *	bodies are compressed, else unchanged.  Errors are left in the
 *	stream's error flag, which write_output examines once per file.
 *
 *----------------------------------------------------------------------
 */

static void
write_page_data(FILE *out, const char *data, int length)
{
    if (length == 0) {
	return;
    }
    if (compress_flag) {
	lzw_write(out, data, length);
    } else {
	fwrite(data, 1, length, out);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * format_output_name --
 *
 *	Forms the output name of a page in an area of OUTPUT_NAME_AREA
 *	bytes.
 *
 * Results:
 *	1 when the whole name fits, 0 when it would be longer than 1023
 *	characters (the area then holds a cut name, not to be used).
 *
 *----------------------------------------------------------------------
 */

static int
format_output_name(char *name, int page)
{
    int n = snprintf(name, OUTPUT_NAME_AREA, "%s%02d.ps", output_prefix, page);

    return n >= 0 && n < OUTPUT_NAME_AREA;
}

/*
 *----------------------------------------------------------------------
 *
 * end_by_signal --
 *
 *	The handler of the ending signals: removes the output file being
 *	written, so that no truncated page is left behind, and ends the
 *	process by the same signal, so that its caller sees the signal.
 *	Only async-signal-safe calls are made here.
 *
 *----------------------------------------------------------------------
 */

static void
end_by_signal(int signo)
{
    if (output_unfinished) {
	unlink(output_name);
    }
    /* Raised again with the default action, it is delivered, and ends
     * the process, as soon as this handler returns. */
    signal(signo, SIG_DFL);
    raise(signo);
}

/*
 *----------------------------------------------------------------------
 *
 * catch_ending_signals --
 *
 *	Has end_by_signal handle each ending signal, except one that was
 *	ignored when the process started (under nohup, or in the background
 *	of a shell), which stays ignored as the caller asked.
 *
 *----------------------------------------------------------------------
 */

static void
catch_ending_signals()
{
    struct sigaction action, before;

    memset(&action, 0, sizeof action);
    action.sa_handler = end_by_signal;
    sigemptyset(&action.sa_mask);
    for (int signo : ENDING_SIGNALS) {
	sigaddset(&action.sa_mask, signo);
    }
    for (int signo : ENDING_SIGNALS) {
	if (sigaction(signo, nullptr, &before) == 0
		&& before.sa_handler != SIG_IGN) {
	    sigaction(signo, &action, nullptr);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * hold_ending_signals --
 *
 *	Blocks the ending signals while an output file is created or
 *	closed, so that the handler sees the file either not yet there or
 *	still unfinished, never half-way; *saved receives the mask to
 *	restore with release_ending_signals.
 *
 *----------------------------------------------------------------------
 */

static void
hold_ending_signals(sigset_t *saved)
{
    sigset_t ending;

    sigemptyset(&ending);
    for (int signo : ENDING_SIGNALS) {
	sigaddset(&ending, signo);
    }
    sigprocmask(SIG_BLOCK, &ending, saved);
}

/*
 *----------------------------------------------------------------------
 *
 * release_ending_signals --
 *
 *	Restores the signal mask that hold_ending_signals saved; a signal
 *	that arrived meanwhile is handled now.
 *
 *----------------------------------------------------------------------
 */

static void
release_ending_signals(const sigset_t *saved)
{
    sigprocmask(SIG_SETMASK, saved, nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * create_output --
 *
 *	Creates the output file named by output_name, which must not exist
 *	yet, and marks it unfinished.  The creation is exclusive, so a file
 *	or a symbolic link that appeared at the name after the overwrite
 *	check is never written through, nor removed by a signal.
 *
 * Results:
 *	The stream open for writing; on failure the process ends with the
 *	system's reason and status 3.
 *
 *----------------------------------------------------------------------
 */

static FILE *
create_output()
{
    sigset_t saved;

    hold_ending_signals(&saved);
    int fd = open(output_name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
	perror(output_name);
	exit(3);
    }
    FILE *out = fdopen(fd, "w");
    if (out == nullptr) {
	int saved_errno = errno;

	close(fd);
	unlink(output_name);
	errno = saved_errno;
	perror(output_name);
	exit(3);
    }
    output_unfinished = 1;
    release_ending_signals(&saved);
    return out;
}

/*
 *----------------------------------------------------------------------
 *
 * close_output --
 *
 *	Closes the output file being written and keeps it when asked to
 *	and its close succeeds; otherwise removes it, so that no truncated
 *	page is left behind.  Either way the file is no longer unfinished.
 *
 * Results:
 *	0, or the system's reason when the close failed.
 *
 *----------------------------------------------------------------------
 */

static int
close_output(FILE *out, int keep)
{
    sigset_t saved;
    int error = 0;

    hold_ending_signals(&saved);
    if (fclose(out) != 0) {
	error = errno;
	keep = 0;
    }
    if (!keep) {
	unlink(output_name);
    }
    output_unfinished = 0;
    release_ending_signals(&saved);
    return error;
}

/*
 *----------------------------------------------------------------------
 *
 * write_failed --
 *
 *	Reports an output file that could not be written whole, with the
 *	system's reason error, and ends with status 3.  close_output has
 *	removed the file already, so that it goes whatever becomes of the
 *	message.
 *
 *----------------------------------------------------------------------
 */

[[noreturn]] static void
write_failed(int error)
{
    fprintf(stderr, "-%s: cannot write %s: %s\n", program_name, output_name,
	    strerror(error));
    exit(3);
}

/*
 *----------------------------------------------------------------------
 *
 * report_read_failure --
 *
 *	Tells why a block of the input could not be read: the input changed
 *	while it was being read, there was no memory for the block, or the
 *	system's reason for a failed read.  Block 0 is the preamble.
 *
 *----------------------------------------------------------------------
 */

static void
report_read_failure(const PageIndex *index, int block)
{
    char what[32];

    if (block == 0) {
	snprintf(what, sizeof what, "the preamble");
    } else {
	snprintf(what, sizeof what, "page %d", block);
    }
    switch (index->read_failure) {
    case READ_CHANGED:
	fprintf(stderr, "-%s: %s changed while it was being read\n",
		program_name, input_name);
	break;
    case READ_NO_MEMORY:
	fprintf(stderr, "-%s: %s: no memory for the %d bytes of %s\n",
		program_name, input_name, (int) index->read_size, what);
	break;
    case READ_ERROR:
	fprintf(stderr, "-%s: %s: cannot read %s: %s\n", program_name,
		input_name, what, strerror(index->read_errno));
	break;
    default:
	fprintf(stderr, "-%s: %s: cannot read %s whole\n", program_name,
		input_name, what);
	break;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * read_block --
 *
 *	Reads a block of the input for the output file being written.
 *
 * Results:
 *	The block, with *length set.  When a page cannot be read whole, its
 *	incomplete output file is removed and the cause reported; the
 *	process then ends with status 1.
 *
 *----------------------------------------------------------------------
 */

static const char *
read_block(PageIndex *index, int page, int *length, FILE *out)
{
    const char *data = index->read_page(page, length);

    if (data == nullptr || *length < 0) {
	close_output(out, 0);
	report_read_failure(index, page);
	exit(1);
    }
    return data;
}

/*
 *----------------------------------------------------------------------
 *
 * holds_rest_of_document --
 *
 *	Tells whether a page, located, found no page line after it to take
 *	as the next page, so that it runs to the end of the file and every
 *	later page's file holds the preamble alone.  The last page always
 *	runs to the end of the file and does not count.
 *
 * Results:
 *	1 when it does, else 0.
 *
 *----------------------------------------------------------------------
 */

static int
holds_rest_of_document(const PageIndex *index, int page)
{
    return page < index->page_count && index->records[page].length > 0
	    && index->records[page + 1].length == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * page_line_follows --
 *
 *	Looks through a page's own bytes, which begin with its "%%Page:"
 *	line, for a later line that begins with "%%Page:" too; only a line
 *	feed ends a line, as for the page index.
 *
 * Results:
 *	1 when there is such a line, else 0.
 *
 *----------------------------------------------------------------------
 */

static int
page_line_follows(const char *page, int length)
{
    static const char keyword[] = "%%Page:";
    const size_t keyword_length = sizeof keyword - 1;
    const char *end = page + length;
    const char *feed = page;

    while ((feed = (const char *) memchr(feed, '\n', (size_t) (end - feed)))
	    != nullptr) {
	feed++;
	if ((size_t) (end - feed) >= keyword_length
		&& memcmp(feed, keyword, keyword_length) == 0) {
	    return 1;
	}
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * report_rest_of_document --
 *
 *	Tells the user that a page holds the rest of the document, and why:
 *	either no page line follows it at all (more pages were declared
 *	than the document has), or none of those that follow was taken as
 *	a page, since a page line whose label is below the current page's
 *	starts no page and the page lines soon after it are passed over.
 *	Labels that start again, as in an appendix numbered from 1, or
 *	pages reordered, lead to the latter; the page lines passed over
 *	still reach this page's file.  label is the page's own.
 *
 *----------------------------------------------------------------------
 */

static void
report_rest_of_document(int page, int page_count, int label,
	int lines_follow)
{
    if (lines_follow) {
	fprintf(stderr, "-%s: %s: no page line after page %d of %d was "
		"taken as a page (each has a label below page %d's label "
		"%d, or was passed over): page %d holds the rest of the "
		"document\n", program_name, input_name, page, page_count,
		page, label, page);
    } else {
	fprintf(stderr, "-%s: %s: no page line after page %d of %d: "
		"page %d holds the rest of the document\n", program_name,
		input_name, page, page_count, page);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * parse_command_line --
 *
 *	Sets the settings from the options and opens the input.  Options
 *	are whole words; the input argument, or a lone "-" for standard
 *	input, ends them, and every argument after it is ignored.
 *
 * Results:
 *	The input descriptor; a bad command line or an input that cannot
 *	be opened ends the process with status 1.
 *
 *----------------------------------------------------------------------
 */

static int
parse_command_line(int argc, char **argv)
{
    int i = 1;

    if (argc < 2) {
	usage();
    }
    for (; i < argc; i++) {
	const char *arg = argv[i];

	if (arg[0] != '-' || strcmp(arg, "-") == 0) {
	    break;
	}
	if (strcmp(arg, "-lz") == 0) {
	    compress_flag = 1;
	} else if (strcmp(arg, "-v") == 0) {
	    verbose_flag = 1;
	} else if (strcmp(arg, "-p") == 0) {
	    if (i + 1 >= argc) {
		usage();
	    }
	    output_prefix = argv[++i];
	} else {
	    usage();
	}
    }
    if (i < argc && argv[i][0] != '-') {
	input_name = argv[i];
	int fd = open(input_name, O_RDONLY);
	if (fd < 0) {
	    perror(input_name);
	    exit(1);
	}
	return fd;
    }
    return fileno(stdin);
}

/*
 *----------------------------------------------------------------------
 *
 * check_index --
 *
 *	Refuses a document that cannot be split: one whose index could not
 *	be made, that declares more pages than it can hold, that is not
 *	PostScript, or that yields only one page.
 *	Returns only for a document of two or more pages.
 *
 *----------------------------------------------------------------------
 */

static void
check_index(const PageIndex *index)
{
    if (index->refusal == INDEX_TOO_LARGE) {
	fprintf(stderr, "-%s: %s is too large (2 GiB or more)\n",
		program_name, input_name);
	exit(1);
    }
    if (index->refusal == INDEX_COUNT_BEYOND_FILE) {
	fprintf(stderr, "-%s: %s declares more pages than the file can hold\n",
		program_name, input_name);
	exit(1);
    }
    if (index->refusal == INDEX_NO_MEMORY
	    || (index->page_count >= 1 && index->records == nullptr)) {
	fprintf(stderr, "-%s: %s declares more pages than memory can hold\n",
		program_name, input_name);
	exit(1);
    }
    if (index->page_count < 0) {
	fprintf(stderr, "-%s: %s is not a valid postscript file\n",
		program_name, input_name);
	exit(1);
    }
    if (index->page_count == 1) {
	fprintf(stderr, "-%s: %s has only one page\n", program_name,
		input_name);
	exit(2);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * check_outputs --
 *
 *	Makes sure, before any file is created, that every output name
 *	fits its area and is free.  Every taken name, and every name that
 *	cannot be checked (with the system's reason), is reported, in page
 *	order, before the process ends with status 4; a prefix that makes
 *	names too long ends it with status 1.
 *
 *----------------------------------------------------------------------
 */

static void
check_outputs(int page_count)
{
    char name[OUTPUT_NAME_AREA];
    int refused = 0;
    struct stat st;

    /* The last page has the most digits, so its name is the longest. */
    if (!format_output_name(name, page_count)) {
	fprintf(stderr, "-%s: prefix too long: output names are limited "
		"to %d bytes\n", program_name, OUTPUT_NAME_AREA - 1);
	exit(1);
    }
    for (int page = 1; page <= page_count; page++) {
	format_output_name(name, page);
	/* The name itself: a dangling symbolic link is taken too. */
	if (lstat(name, &st) == 0) {
	    fprintf(stderr, "-%s: file %s exists - won't overwrite\n",
		    program_name, name);
	    refused = 1;
	} else if (errno != ENOENT) {
	    fprintf(stderr, "-%s: cannot check file %s: %s\n", program_name,
		    name, strerror(errno));
	    refused = 1;
	}
    }
    if (refused) {
	exit(4);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * write_output --
 *
 *	Writes the file of one page: the first line, then the preamble
 *	less its leading comment lines and the page, plain or as one LZW
 *	code stream.  Page 1 comes as one block with the preamble, so the
 *	comment skipper may run on into it.  A file that cannot be written
 *	or read whole is reported and removed, and the process ends.  Once
 *	the file is kept, a page that holds the rest of the document is
 *	reported as such.
 *
 *----------------------------------------------------------------------
 */

static void
write_output(PageIndex *index, int page)
{
    const char *data, *page_bytes = nullptr;
    int length, page_length = 0;

    format_output_name(output_name, page);
    FILE *out = create_output();

    fputs("%!PS-\n", out);
    if (compress_flag) {
	lzw_begin(out);
    }
    data = read_block(index, page == 1 ? 1 : 0, &length, out);
    if (page == 1) {
	page_bytes = data + index->records[0].length;
	page_length = length - index->records[0].length;
    }
    data = skip_leading_comments(data, &length);
    write_page_data(out, data, length);
    if (page > 1) {
	data = read_block(index, page, &length, out);
	write_page_data(out, data, length);
	page_bytes = data;
	page_length = length;
    }
    if (compress_flag) {
	lzw_end(out);
    }

    /* Judged while the page's bytes are still in the index's buffer. */
    int rest = holds_rest_of_document(index, page);
    int lines_follow = rest && page_line_follows(page_bytes, page_length);

    /* Pushing the buffer out first lets a full disk show before close. */
    if (fflush(out) != 0 || ferror(out)) {
	int error = errno;

	close_output(out, 0);
	write_failed(error);
    }
    if (verbose_flag) {
	fprintf(stderr, "  page %2d -> \"%s\" (%ld bytes)\n", page,
		output_name, ftell(out));
    }
    int error = close_output(out, 1);
    if (error != 0) {
	write_failed(error);
    }
    if (rest) {
	/* The last label taken is this page's, as no later one was. */
	report_rest_of_document(page, index->page_count, index->max_label,
		lines_follow);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * main --
 *
 *	Splits the document named on the command line, or on standard
 *	input, into one file per page: command line, page index, overwrite
 *	check, then the pages in order.  Never returns; the exit status is
 *	0 when every page has been written (see the top of this file).
 *
 *----------------------------------------------------------------------
 */

int
main(int argc, char **argv)
{
    if (argc > 0 && argv[0] != nullptr) {
	program_name = argv[0];
    }
    /*
     * Standard error may be a pipe whose reader has gone: the messages
     * are then lost, but the run must still remove what it must and end
     * with its status, not die of SIGPIPE silently.
     */
    signal(SIGPIPE, SIG_IGN);
    int input = parse_command_line(argc, argv);

    PageIndex *index = new (std::nothrow) PageIndex(input);
    if (index == nullptr) {
	fprintf(stderr, "-%s: no memory to index %s\n", program_name,
		input_name);
	exit(1);
    }
    check_index(index);
    int page_count = index->page_count;
    if (verbose_flag) {
	fprintf(stderr, "%s: %d pages, %d byte preamble\n", input_name,
		page_count, index->records[0].length);
    }
    check_outputs(page_count);

    /*
     * A file-size limit would otherwise kill the process in mid-page,
     * silently; ignored, it fails the write, which is reported.
     */
    signal(SIGXFSZ, SIG_IGN);
    catch_ending_signals();
    for (int page = 1; page <= page_count; page++) {
	write_output(index, page);
    }
    delete index;
    exit(0);
}
