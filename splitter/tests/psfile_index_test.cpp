/*
 * psfile_index_test.cpp --
 *
 *	The page index on small crafted documents held in real files.  Each
 *	case of the table is a text in which '|' marks where a page must be
 *	found; the records and blocks expected follow from the marks and
 *	the declared count.
 */

#include "psfile.h"
#include "psfile_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct IndexCase {
    std::string name;
    std::string marked;	/* the document, '|' before each page found */
    int page_count;
};

std::ostream &
operator<<(std::ostream &out, const IndexCase &c)
{
    return out << c.name;
}

std::string
head(const std::string &pages_line)
{
    return "%!PS-Adobe-3.0\n%%Creator: psfile test\n" + pages_line
	    + "\n%%EndComments\n%%BeginProlog\n/p { showpage } def\n"
	    "%%EndProlog\n";
}

std::string
page(const std::string &label, int ordinal)
{
    return "|%%Page: " + label + " " + std::to_string(ordinal)
	    + "\n(page) pop p\n";
}

/*
 * Page 1 labelled first_label at the start, and a line whose label is
 * second_label beginning back bytes before the end of the first window
 * of the search for page 2, which starts 8 bytes after page 1's line.
 */
std::string
line_before_window_end(const std::string &first_label,
	const std::string &second_line, size_t back)
{
    std::string text = head("%%Pages: 2");
    size_t first = plain_size(text);
    text += page(first_label, 1);
    pad_to(text, first + 8 + PAGE_WINDOW - back);
    text += second_line;
    return text;
}

std::vector<IndexCase>
index_cases()
{
    std::vector<IndexCase> cases = {
	{"three_pages", head("%%Pages: 3") + page("1", 1) + page("2", 2)
		+ page("3", 3) + "%%Trailer\n%%EOF\n", 3},
	{"crlf_lines", "%!PS-Adobe-3.0\r\n%%Pages: 3\r\n%%EndComments\r\n"
		"|%%Page: 1 1\r\np\r\n|%%Page: 2 2\r\np\r\n"
		"|%%Page: 3 3\r\np\r\n%%EOF\r\n", 3},
	{"count_without_blank", head("%%Pages:3") + page("1", 1)
		+ page("2", 2) + page("3", 3), 3},
	{"tab_before_atend", head("%%Pages:\t(atend)") + "%%Page: 1 1\n"
		"%%Page: 2 2\n%%Trailer\n%%Pages: 2\n", 1},
	{"atend_in_small_file", head("%%Pages: (atend)") + page("1", 1)
		+ page("2", 2) + page("3", 3) + "%%Trailer\n%%Pages: 3\n", 3},
	{"atend_without_second_line", head("%%Pages: (atend)")
		+ "%%Page: 1 1\n%%Page: 2 2\n%%Trailer\n", 1},
	{"atend_twice", head("%%Pages: (atend)") + "%%Page: 1 1\n"
		"%%Page: 2 2\n%%Trailer\n%%Pages: (atend)\n", 1},
	{"more_declared_than_present", head("%%Pages: 5") + page("1", 1)
		+ page("2", 2) + page("3", 3), 5},
	{"reordered_labels", head("%%Pages: 3") + page("3", 1)
		+ "%%Page: 1 2\np\n%%Page: 2 3\np\n%%Trailer\n", 3},
	{"fewer_declared_than_present", head("%%Pages: 2") + page("1", 1)
		+ page("2", 2) + "%%Page: 3 3\np\n", 2},
	{"equal_label_starts_page", head("%%Pages: 4") + page("1", 1)
		+ page("2", 2) + page("3", 3) + page("3", 4), 4},
	{"falling_label_hides_rest_of_window", head("%%Pages: 4")
		+ page("1", 1) + page("2", 2) + page("3", 3)
		+ "%%Page: 1 9\n%%Page: 4 4\np\n", 4},
	{"labels_without_digits", head("%%Pages: 4") + page("a", 1)
		+ page("b", 2) + page("1", 3) + "%%Page: c 9\n"
		+ filler(5000) + page("4", 4), 4},
	{"no_blank_after_colon", head("%%Pages: 2")
		+ "|%%Page:12 1\np\n|%%Page: 2 2\np\n", 2},
	{"label_beyond_int_range", head("%%Pages: 2") + page("1", 1)
		+ page("2147483648", 2), 2},
	{"page_lookalikes", "%!PS-Adobe-3.0\n%%Pages: 2\n%%PageOrder: Ascend\n"
		"%%EndComments\n|%%Page: 1 1\n%%PageBoundingBox: 0 0 9 9\n"
		" %%Page: 8 8\nx%%Page: 9 9\n%%Pagex 9 9\n|%%Page: 2 2\np\n", 2},
	{"page_line_before_pages_comment",
		"%!PS-Adobe-3.0\n%%Page: 1 1\n%%Pages: 2\n%%Page: 2 2\np\n", 1},
	{"negative_first_label_passed_over", head("%%Pages: 2")
		+ "%%Page: -1 1\n" + filler(5000) + page("1", 1)
		+ page("2", 2), 2},
	{"cr_only_lines", "%!PS-Adobe-3.0\r%%Pages: 3\r%%Page: 1 1\rp\r"
		"%%Page: 2 2\rp\r%%Page: 3 3\rp\r", 1},
	{"declared_one", head("%%Pages: 1") + page("1", 1), 1},
	{"zero_count", head("%%Pages: 0") + "%%Page: 1 1\n", 1},
	{"negative_count", head("%%Pages: -2") + "%%Page: 1 1\n", 1},
	{"count_without_digits", head("%%Pages: many") + "%%Page: 1 1\n", 1},
	{"no_pages_comment", head("%%Title: x") + "%%Page: 1 1\n", 1},
	{"no_page_line", head("%%Pages: 2") + "p\n", 1},
	{"not_postscript", "hello, world\n", -1},
	{"empty", "", -1},
	{"one_byte", "%", -1},
	{"two_bytes", "%!", 1},
	{"short_adobe_prefix", "%!PS-Adob", 1},
    };

    /* The "(atend)" count must lie in the file's last PAGE_WINDOW bytes. */
    for (size_t tail : {(size_t) PAGE_WINDOW, (size_t) PAGE_WINDOW + 1}) {
	std::string text = head("%%Pages: (atend)") + page("1", 1)
		+ page("2", 2) + page("3", 3) + filler(6000);
	std::string trailer = "%%Pages: 3\n";
	text += trailer + filler(tail - trailer.size());
	if (tail > PAGE_WINDOW) {
	    text = unmark(text).text;
	}
	cases.push_back({"atend_line_" + std::to_string(tail)
		+ "_bytes_before_end", text, tail > PAGE_WINDOW ? 1 : 3});
    }

    /*
     * A page line 1 to 13 bytes before the end of a window: its label
     * 3000 must be read whole, since any part of it is below page 1's.
     */
    for (size_t back = 1; back <= 13; back++) {
	cases.push_back({"page_line_" + std::to_string(back)
		+ "_bytes_before_window_end",
		line_before_window_end("2000", page("3000", 2), back), 2});
    }

    /*
     * A line labelled -5 near a window's end is no page, although the
     * bytes up to the window's end would read as label 0.
     */
    for (size_t back = 8; back <= 10; back++) {
	std::string text = line_before_window_end("0", "%%Page: -5 2\n", back);
	text += filler(6000) + page("1", 2);
	cases.push_back({"negative_line_" + std::to_string(back)
		+ "_bytes_before_window_end", text, 2});
    }

    /*
     * A lower label whose last digit is the last byte of the search
     * window, as a page line inside an embedded picture may have: judged
     * on its whole value and passed over, after which the next window, 8
     * bytes before that one's end, holds the real page line.
     */
    cases.push_back({"rejected_cut_label_then_page_line",
	    line_before_window_end("2", "%%Page: 1 9\n", 9) + filler(100)
	    + page("3", 2), 2});

    /*
     * After such a line, the next window ends in a page line whose label
     * it cuts: that label is read on and taken, and the page after it is
     * found within the next window.
     */
    {
	std::string text = head("%%Pages: 3");
	size_t first = plain_size(text);
	size_t window_end = first + 8 + PAGE_WINDOW;
	text += page("10", 1);
	pad_to(text, window_end - 9);
	text += "%%Page: 1 9\n";
	pad_to(text, window_end - WINDOW_OVERLAP + PAGE_WINDOW - 10);
	text += page("12", 2) + filler(200) + page("13", 3);
	cases.push_back({"accepted_cut_label_after_rejected_one", text, 3});
    }

    /* A page line in the search window's last 7 bytes is seen next time. */
    {
	std::string text = head("%%Pages: 4") + page("1", 1) + page("2", 2);
	size_t third = plain_size(text);
	text += page("3", 3) + "%%Page: 1 9\n";
	pad_to(text, third + 8 + PAGE_WINDOW - 3);
	text += page("4", 4);
	cases.push_back({"falling_label_then_line_in_last_bytes", text, 4});
    }

    /*
     * The next window begins 8 bytes before that window's end: a page
     * line 7 bytes before the end stands at its offset 1 and is found,
     * one 8 bytes before stands at its offset 0 and is passed over, so
     * that page 3 holds the rest.
     */
    for (size_t back : {(size_t) 7, (size_t) 8}) {
	std::string text = head("%%Pages: 4") + page("1", 1) + page("2", 2);
	size_t third = plain_size(text);
	text += page("3", 3) + "%%Page: 1 9\n";
	pad_to(text, third + 8 + PAGE_WINDOW - back);
	std::string fourth = page("4", 4);
	text += back == 8 ? unmark(fourth).text : fourth;
	cases.push_back({"falling_label_then_line_" + std::to_string(back)
		+ "_bytes_before_window_end", text, 4});
    }

    /*
     * A label that runs past a full window's end and stops at the file's
     * last byte, with no line feed after it: read up to that byte, no
     * further, and judged on its whole value against page 1's 2000.
     */
    cases.push_back({"cut_label_at_end_of_file_taken",
	    line_before_window_end("2000", "|%%Page: 2001", 9), 2});
    cases.push_back({"cut_label_at_end_of_file_below_previous",
	    line_before_window_end("2000", "%%Page: 1999", 9), 2});

    /* Values cut by the end of the header's first window. */
    {
	std::string pages;
	for (int i = 1; i <= 12; i++) {
	    pages += page(std::to_string(i), i);
	}
	std::string text = "%!PS-Adobe-3.0\n";
	pad_to(text, PAGE_WINDOW - 10);
	text += "%%Pages: 12\n" + pages;
	cases.push_back({"count_cut_by_first_window", text, 12});

	text = "%!PS-Adobe-3.0\n";
	pad_to(text, PAGE_WINDOW - 12);
	text += "%%Pages: (atend)\n" + pages + "%%Pages: 3\n";
	cases.push_back({"atend_cut_by_first_window", text, 3});

	text = "%!PS-Adobe-3.0\n";
	pad_to(text, PAGE_WINDOW - 28);
	text += "%%Pages:" + std::string(22, ' ') + "3\n" + pages;
	cases.push_back({"spaces_cut_by_first_window", text, 3});

	text = "%!PS-Adobe-3.0\n";
	pad_to(text, PAGE_WINDOW - 5);
	text += "%%Pages: 3\n" + unmark(pages).text;
	cases.push_back({"keyword_cut_by_first_window", text, 1});

	text = head("%%Pages:" + std::string(9000, ' ') + "3") + pages;
	cases.push_back({"count_after_spaces_longer_than_window", text, 3});
    }

    /* A label after more blanks than a window holds is read whole. */
    cases.push_back({"label_after_blanks_longer_than_window",
	    head("%%Pages: 2") + page("5", 1) + "|%%Page:"
	    + std::string(9000, ' ') + "7 2\np\n" + "%%Page: 6 3\np\n", 2});

    return cases;
}

/*
 * The records that the marks and the declared count call for: each
 * marked page runs to the next mark, the last declared page to the end
 * of the file; among fewer marks than pages, the last marked page runs to
 * the end of the file too, and every page after it has length 0,
 * unlocated.
 */
std::vector<PageRecord>
expected_records(const MarkedText &doc, int page_count)
{
    int size = (int) doc.text.size();
    int marks = (int) doc.marks.size();
    std::vector<PageRecord> records;

    if (page_count == 1 && marks == 0) {
	return {{0, 2}, {2, size - 2}};
    }
    records.push_back({0, doc.marks.at(0)});
    for (int j = 1; j <= page_count; j++) {
	if (j > marks) {
	    records.push_back({-1, 0});
	} else if (j == page_count) {
	    records.push_back({doc.marks[j - 1], size - doc.marks[j - 1]});
	} else if (j < marks) {
	    records.push_back({doc.marks[j - 1], doc.marks[j] - doc.marks[j - 1]});
	} else {
	    records.push_back({doc.marks[j - 1], size - doc.marks[j - 1]});
	}
    }
    return records;
}

/* The bytes that read_page must give for a page with these records. */
std::string
expected_block(const MarkedText &doc, const std::vector<PageRecord> &records,
	int page)
{
    const PageRecord &r = records[page];

    if (r.length == 0) {
	return page == 1 ? doc.text.substr(0, r.offset) : "";
    }
    if (page == 1) {
	return doc.text.substr(0, r.offset + r.length);
    }
    return doc.text.substr(r.offset, r.length);
}

class IndexCaseTest : public testing::TestWithParam<IndexCase> {};

TEST_P(IndexCaseTest, FindsPagesAndReadsBlocks)
{
    const IndexCase &c = GetParam();
    MarkedText doc = unmark(c.marked);
    TempDocument file(doc.text);
    PageIndex index(file.fd);

    ASSERT_EQ(index.page_count, c.page_count);
    EXPECT_EQ(index.refusal, INDEX_OK);
    EXPECT_EQ(index.file_size, (int32_t) doc.text.size());
    if (c.page_count < 0) {
	EXPECT_EQ(index.records, nullptr);
	return;
    }
    ASSERT_NE(index.records, nullptr);
    std::vector<PageRecord> want = expected_records(doc, c.page_count);
    EXPECT_EQ(index.records[0].offset, want[0].offset);
    EXPECT_EQ(index.records[0].length, want[0].length);
    for (int j = 1; j <= c.page_count; j++) {
	EXPECT_EQ(index.records[j].offset, -1) << "page " << j;
	EXPECT_EQ(index.records[j].length, -1) << "page " << j;
    }

    for (int j = 0; j <= c.page_count; j++) {
	int length = -2;
	const char *block = index.read_page(j, &length);
	ASSERT_NE(block, nullptr) << "page " << j;
	EXPECT_EQ(std::string(block, length), expected_block(doc, want, j))
		<< "page " << j;
    }
    for (int j = 1; j <= c.page_count; j++) {
	EXPECT_EQ(index.records[j].offset, want[j].offset) << "page " << j;
	EXPECT_EQ(index.records[j].length, want[j].length) << "page " << j;
    }
}

class PagedCaseTest : public testing::TestWithParam<IndexCase> {};

TEST_P(PagedCaseTest, SizesPagesWithPreamble)
{
    const IndexCase &c = GetParam();
    MarkedText doc = unmark(c.marked);
    TempDocument file(doc.text);
    PageIndex index(file.fd);
    std::vector<PageRecord> want = expected_records(doc, c.page_count);

    for (int j = 1; j <= c.page_count; j++) {
	int size = want[j].length == 0 ? 0 : want[j].length + want[0].length;
	EXPECT_EQ(index.page_size_with_preamble(j), size) << "page " << j;
    }
}

std::string
case_name(const testing::TestParamInfo<IndexCase> &info)
{
    return info.param.name;
}

std::vector<IndexCase>
paged_cases()
{
    std::vector<IndexCase> paged;

    for (const IndexCase &c : index_cases()) {
	if (c.page_count >= 1) {
	    paged.push_back(c);
	}
    }
    return paged;
}

INSTANTIATE_TEST_SUITE_P(Documents, IndexCaseTest,
	testing::ValuesIn(index_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Documents, PagedCaseTest,
	testing::ValuesIn(paged_cases()), case_name);

}
