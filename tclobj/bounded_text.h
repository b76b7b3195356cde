/*
 * bounded_text.h --
 *
 *	Formatting into a fixed area without ever writing past its end, for
 *	the texts that the layer builds in the scratch buffer and in its
 *	class-name buffer.
 */

#ifndef TCLOBJ_BOUNDED_TEXT_H
#define TCLOBJ_BOUNDED_TEXT_H

#include <cstddef>

/*
 * BoundedText --
 *
 *	Appends formatted pieces to a NUL-terminated text in an area of a
 *	given size (at least 1).  A piece that does not fit is cut at the last
 *	whole UTF-8 character that does, and nothing is appended after it, so
 *	the text is always a clean prefix of what was asked for.
 */

class BoundedText {
public:
    BoundedText(char *start, size_t size);

    void append(const char *format, ...)
        __attribute__((format(printf, 2, 3)));
    bool truncated() const { return truncated_; }

private:
    char *start_;
    char *end_;
    char *limit_;
    bool truncated_;
};

#endif
