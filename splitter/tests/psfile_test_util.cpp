/*
 * psfile_test_util.cpp --
 *
 *	Helpers of the page index tests.
 */

#include "psfile_test_util.h"

#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

TempDocument::TempDocument(const std::string &text)
{
    // An unset or empty TMPDIR falls back to /tmp.
    const char *dir = getenv("TMPDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp")
	    + "/psfile-test-XXXXXX";
    // mkstemp overwrites the six X's in place, so path ends up holding the real file name.
    fd = mkstemp(&path[0]);
    if (fd < 0) {
	throw std::runtime_error("cannot create " + path);
    }
    size_t done = 0;
    // write may take only part of the text, so the loop resumes at the first unwritten byte; a
    // return of zero or less throws.
    while (done < text.size()) {
	ssize_t wrote = write(fd, text.data() + done, text.size() - done);
	if (wrote <= 0) {
	    throw std::runtime_error("cannot write " + path);
	}
	done += (size_t) wrote;
    }
}

TempDocument::~TempDocument()
{
    close(fd);
    unlink(path.c_str());
}

MarkedText
unmark(const std::string &marked)
{
    MarkedText result;

    for (char c : marked) {
	if (c == '|') {
	    // A mark records its offset in the unmarked text: "ab|c" gives "abc" with marks {2}.
	    result.marks.push_back((int) result.text.size());
	} else {
	    result.text += c;
	}
    }
    return result;
}

size_t
plain_size(const std::string &marked)
{
    size_t size = 0;

    for (char c : marked) {
	size += (c != '|');
    }
    return size;
}

std::string
filler(size_t size)
{
    std::string text;

    // Every 64th byte is a line feed and the last byte is always one: size 3 gives "xx\n".
    while (text.size() + 1 < size) {
	text += (text.size() % 64 == 63) ? '\n' : 'x';
    }
    text += '\n';
    return text;
}

void
pad_to(std::string &marked, size_t position)
{
    size_t size = plain_size(marked);

    // filler always yields at least one byte, so position must exceed the unmarked size: size 10
    // and position 14 append "xxx\n".
    if (position < size + 1) {
	throw std::logic_error("pad_to: text already past the position");
    }
    marked += filler(position - size);
}
