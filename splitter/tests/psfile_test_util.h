/*
 * psfile_test_util.h --
 *
 *	Helpers of the page index tests: documents written to real files,
 *	and texts in which a '|' marks each byte where a page is expected
 *	to begin.
 */

#ifndef SPLITTER_TESTS_PSFILE_TEST_UTIL_H
#define SPLITTER_TESTS_PSFILE_TEST_UTIL_H

#include <string>
#include <vector>

/* A document in a temporary regular file, removed when destroyed. */
class TempDocument {
public:
    explicit TempDocument(const std::string &text);
    ~TempDocument();
    TempDocument(const TempDocument &) = delete;
    TempDocument &operator=(const TempDocument &) = delete;

    int fd;		/* open for reading and writing */
    std::string path;
};

/* A text with its '|' marks taken out and their positions kept. */
struct MarkedText {
    std::string text;
    std::vector<int> marks;
};

MarkedText unmark(const std::string &marked);

/* Number of bytes of a marked text once its marks are taken out. */
size_t plain_size(const std::string &marked);

/* size bytes of lines of 'x' that end with a line feed (size >= 1). */
std::string filler(size_t size);

/* Appends filler so that the next byte appended lands at position. */
void pad_to(std::string &marked, size_t position);

#endif
