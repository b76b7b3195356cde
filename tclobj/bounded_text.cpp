/*
 * bounded_text.cpp --
 *
 *	Formatting into a fixed area, cut at a character boundary when the
 *	text does not fit.
 */

#include "bounded_text.h"

#include <cstdarg>
#include <cstdio>

/*
 *----------------------------------------------------------------------
 *
 * whole_characters --
 *
 *	Returns how many of the first length bytes of text remain once a
 *	multibyte UTF-8 character that a cut left incomplete at the end is
 *	dropped.  Bytes that are not well-formed UTF-8 are left as they are.
 *
 *----------------------------------------------------------------------
 */

static size_t
whole_characters(const char *text, size_t length)
{
    size_t lead = length;

    while (lead > 0 && length - lead < 3 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        lead--;
    if (lead == 0)
        return length;
    lead--;

    unsigned char c = static_cast<unsigned char>(text[lead]);
    size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length - lead < needed ? lead : length;
}

BoundedText::BoundedText(char *start, size_t size)
    : start_(start), end_(start), limit_(start + size), truncated_(false)
{
    *end_ = '\0';
}

/*
 *----------------------------------------------------------------------
 *
 * BoundedText::append --
 *
 *	Appends one formatted piece, or as much of it as fits.  After a cut
 *	the text is complete and further pieces are ignored.
 *
 *----------------------------------------------------------------------
 */

void
BoundedText::append(const char *format, ...)
{
    if (truncated_)
        return;

    size_t room = size_t(limit_ - end_);
    va_list args;
    va_start(args, format);
    int length = vsnprintf(end_, room, format, args);
    va_end(args);

    if (length < 0) {
        *end_ = '\0';
        truncated_ = true;
        return;
    }
    if (size_t(length) < room) {
        end_ += length;
        return;
    }
    truncated_ = true;
    end_ = start_ + whole_characters(start_, size_t(limit_ - start_) - 1);
    *end_ = '\0';
}
