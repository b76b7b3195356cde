/*
 * psfile_model.cpp --
 *
 *	The plain account of the page index that the fuzz target compares
 *	with the real one.
 */

#include "psfile_model.h"

#include <climits>
#include <cstring>

namespace {

struct Input {
    const uint8_t *data;
    int64_t size;
};

bool
is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'
	    || c == '\r';
}

/* A number as strtol reads it, saturated to 32 bits. */
int32_t
number_at(const Input &in, int64_t p)
{
    int64_t magnitude = 0;
    bool negative = false;

    while (p < in.size && is_space(in.data[p])) {
	p++;
    }
    if (p < in.size && (in.data[p] == '+' || in.data[p] == '-')) {
	if (p + 1 >= in.size || in.data[p + 1] < '0' || in.data[p + 1] > '9') {
	    return 0;
	}
	negative = in.data[p] == '-';
	p++;
    }
    while (p < in.size && in.data[p] >= '0' && in.data[p] <= '9') {
	magnitude = magnitude * 10 + (in.data[p] - '0');
	if (magnitude > (int64_t) INT32_MAX + 2) {
	    magnitude = (int64_t) INT32_MAX + 2;
	}
	p++;
    }
    if (negative) {
	magnitude = -magnitude;
    }
    if (magnitude > INT32_MAX) {
	magnitude = INT32_MAX;
    }
    if (magnitude < INT32_MIN) {
	magnitude = INT32_MIN;
    }
    return (int32_t) magnitude;
}

bool
begins(const Input &in, int64_t p, int64_t end, const char *keyword)
{
    int64_t length = (int64_t) strlen(keyword);

    return p + length <= end && memcmp(in.data + p, keyword, length) == 0;
}

/* The first line start in [from, end) that begins with keyword there. */
int64_t
first_line(const Input &in, int64_t from, int64_t end, const char *keyword)
{
    for (int64_t p = from; p < end; p++) {
	if ((p == from || in.data[p - 1] == '\n') && begins(in, p, end, keyword)) {
	    return p;
	}
    }
    return -1;
}

/* The last non-empty run between from, line feeds and end that begins
 * with keyword within the run. */
int64_t
last_line(const Input &in, int64_t from, int64_t end, const char *keyword)
{
    int64_t found = -1;
    int64_t start = from;

    for (int64_t p = from; p <= end; p++) {
	if (p == end || in.data[p] == '\n') {
	    if (p > start && begins(in, start, p, keyword)) {
		found = start;
	    }
	    start = p + 1;
	}
    }
    return found;
}

int64_t
next_page(const Input &in, int64_t from, int32_t *max_label)
{
    for (;;) {
	int64_t n = in.size - from < PAGE_WINDOW ? in.size - from : PAGE_WINDOW;
	if (n <= 0) {
	    return -1;
	}
	int64_t line = first_line(in, from, from + n, "%%Page:");
	if (line > from) {
	    /* The whole label, wherever the window ends. */
	    int32_t label = number_at(in, line + 8);
	    if (label >= *max_label) {
		*max_label = label;
		return line;
	    }
	}
	if (from + n >= in.size) {
	    return -1;
	}
	from += n - WINDOW_OVERLAP;
    }
}

/* The declared count, or 0 or less; *v is the header value's position. */
int32_t
declared_count(const Input &in, int64_t *v)
{
    int64_t first_n = in.size < PAGE_WINDOW ? in.size : PAGE_WINDOW;
    int64_t line = first_line(in, 0, first_n, "%%Pages:");

    if (line < 0) {
	return 0;
    }
    int64_t p = line + 8;
    while (p < in.size && in.data[p] == ' ') {
	p++;
    }
    *v = p;
    if (!begins(in, p, in.size, "(atend)")) {
	return number_at(in, p);
    }
    int64_t last_from = in.size > PAGE_WINDOW ? in.size - PAGE_WINDOW : 0;
    int64_t last = last_line(in, last_from, in.size, "%%Pages:");
    if (last < 0) {
	return 0;
    }
    p = last + 8;
    while (p < in.size && in.data[p] == ' ') {
	p++;
    }
    return number_at(in, p);
}

}

ModelIndex
model_index(const uint8_t *data, size_t size)
{
    Input in = {data, (int64_t) size};
    ModelIndex model = {-1, false, {}};
    int32_t max_label = 0;
    int64_t v = 0;
    int32_t count = 0;
    int64_t first = -1;

    if (!begins(in, 0, in.size, "%!")) {
	return model;
    }
    if (begins(in, 0, in.size < PAGE_WINDOW ? in.size : PAGE_WINDOW,
	    "%!PS-Adobe-")) {
	count = declared_count(in, &v);
	if (count > 0) {
	    first = next_page(in, 0, &max_label);
	}
    }
    if (count <= 0 || first <= v) {
	model.page_count = 1;
	model.records = {{0, 2}, {2, (int32_t) size - 2}};
	return model;
    }

    /* N pages take more than N * SMALLEST_PAGE bytes. */
    if (count > 1 && (int64_t) count * SMALLEST_PAGE > in.size) {
	model.count_beyond_file = true;
	return model;
    }
    model.page_count = count;
    model.records.push_back({0, (int32_t) first});
    int64_t p = first;
    for (int32_t j = 1; j <= count; j++) {
	if (j == count) {
	    model.records.push_back({(int32_t) p, (int32_t) (in.size - p)});
	    break;
	}
	int64_t next = next_page(in, p + 8, &max_label);
	if (next < 0) {
	    /* No successor: the page takes the rest of the file. */
	    model.records.push_back({(int32_t) p, (int32_t) (in.size - p)});
	    break;
	}
	model.records.push_back({(int32_t) p, (int32_t) (next - p)});
	p = next;
    }
    return model;
}
