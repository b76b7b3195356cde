/*
 * lzw_encoder_test.cpp --
 *
 *	The encoder's output to the byte: small known streams, the code
 *	widths at every boundary, the clear when the table is full, blocks
 *	and successive streams.
 */

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lzw.h"
#include "lzw_support.h"

namespace {

const std::string TEN_BYTES = from_hex("2D 2D 2D 2D 2D 41 2D 2D 2D 42");

/* Codes written since the last clear from which on a code is wider. */
int
width_of_data_code(int number_since_clear)
{
    if (number_since_clear <= 254) {
	return 9;
    } else if (number_since_clear <= 766) {
	return 10;
    } else if (number_since_clear <= 1790) {
	return 11;
    }
    return 12;
}

/* Packs (code, width) pairs most significant bit first, zero-padded. */
std::string
pack_codes(const std::vector<std::pair<int, int>> &codes)
{
    std::string bytes;
    unsigned long acc = 0;
    int bits = 0;

    for (const auto &[code, width] : codes) {
	acc = (acc << width) | static_cast<unsigned long>(code);
	bits += width;
	while (bits >= 8) {
	    bytes += static_cast<char>((acc >> (bits - 8)) & 0xFF);
	    bits -= 8;
	}
    }
    if (bits > 0) {
	bytes += static_cast<char>((acc << (8 - bits)) & 0xFF);
    }
    return bytes;
}

/*
 * The code stream for data in which no pair of neighbours repeats, so
 * that every byte is one data code: widths from the count since the last
 * clear, a 12-bit clear after the 3838th when more data follows, and the
 * end code as wide as the decoder reads it, the width that a further
 * data code would have had.
 */
std::string
expected_single_byte_codes(const std::string &data)
{
    std::vector<std::pair<int, int>> codes{{LZW_CLEAR_CODE, 9}};
    int since_clear = 0;

    for (size_t i = 0; i < data.size(); i++) {
	since_clear++;
	codes.emplace_back(static_cast<unsigned char>(data[i]),
		width_of_data_code(since_clear));
	if (since_clear == 3838 && i + 1 < data.size()) {
	    codes.emplace_back(LZW_CLEAR_CODE, 12);
	    since_clear = 0;
	}
    }
    int end_width = since_clear == 3838 ? 12
	    : width_of_data_code(since_clear + 1);
    codes.emplace_back(LZW_END_CODE, end_width);
    return pack_codes(codes);
}

std::string
ascending_bytes(int n)
{
    std::string data;

    for (int b = 0; b < n; b++) {
	data += static_cast<char>(b);
    }
    return data;
}

/* The codes on the chain that starts at root, in chain order. */
std::vector<int>
chain_of(int root)
{
    std::vector<int> chain;

    for (int c = root; c != LZW_NONE && chain.size() <= LZW_TABLE_SIZE;
	    c = lzw_table[c].link) {
	chain.push_back(c);
    }
    return chain;
}

std::string
hex_of(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;

    for (unsigned char b : bytes) {
	if (!hex.empty()) {
	    hex += ' ';
	}
	hex += digits[b >> 4];
	hex += digits[b & 15];
    }
    return hex;
}

struct KnownStream {
    const char *name;
    std::vector<std::string> blocks;
    const char *code_stream;
};

/* Names the case in test listings instead of dumping its bytes. */
void
PrintTo(const KnownStream &c, std::ostream *os)
{
    *os << c.name;
}

class KnownStreams : public ::testing::TestWithParam<KnownStream> {};

TEST_P(KnownStreams, CodeStreamToTheByte)
{
    const KnownStream &c = GetParam();
    std::string output = encode_blocks(c.blocks);

    EXPECT_EQ(output.substr(0, 39), LZW_PROLOGUE);
    EXPECT_EQ(hex_of(code_stream(output)), hex_of(from_hex(c.code_stream)));
}

const std::string HYPHENS = from_hex("2D 2D");
const std::string REST = from_hex("2D 2D 2D 41 2D 2D 2D 42");

INSTANTIATE_TEST_SUITE_P(Examples, KnownStreams, ::testing::Values(
    KnownStream{"TenBytes", {TEN_BYTES},
	"80 0B 60 50 22 0C 0C 85 01"},
    KnownStream{"TenBytesInTwoBlocks", {HYPHENS, REST},
	"80 0B 60 50 22 0C 0C 85 01"},
    KnownStream{"TenBytesAroundEmptyBlocks",
	{"", HYPHENS, "", "", REST, ""},
	"80 0B 60 50 22 0C 0C 85 01"},
    KnownStream{"TenBytesOneByteBlocks",
	{"-", "-", "-", "-", "-", "A", "-", "-", "-", "B"},
	"80 0B 60 50 22 0C 0C 85 01"},
    KnownStream{"AbabPartialLastByte", {"abab"}, "80 18 4C 50 28 08"},
    KnownStream{"NoBlocks", {}, "80 40 40"},
    KnownStream{"OnlyEmptyBlocks", {"", "", ""}, "80 40 40"},
    KnownStream{"SingleByte78", {"\x78"}, "80 1E 20 20"},
    KnownStream{"SingleByteFF", {"\xFF"}, "80 3F E0 20"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Examples, TenBytesChainOrder)
{
    encode_bytes(TEN_BYTES);

    EXPECT_EQ(chain_of(45), (std::vector<int>{45, 258, 260, 259, 262}));
    EXPECT_EQ(chain_of(65), (std::vector<int>{65, 261}));
    EXPECT_EQ(chain_of(66), (std::vector<int>{66}));
    EXPECT_EQ(lzw_next_code, 263);

    const int entries[][3] = {	/* code, prefix, byte */
	{258, 45, 0x2D}, {259, 258, 0x2D}, {260, 258, 0x41},
	{261, 65, 0x2D}, {262, 259, 0x42},
    };
    for (const auto &e : entries) {
	EXPECT_EQ(lzw_table[e[0]].prefix, e[1]) << "entry " << e[0];
	EXPECT_EQ(lzw_table[e[0]].byte, e[2]) << "entry " << e[0];
    }
}

TEST(Examples, BeginWritesPrologueAndClearCode)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);

    ASSERT_NE(out, nullptr);
    lzw_begin(out);
    fflush(out);
    EXPECT_EQ(std::string(buf, size), std::string(LZW_PROLOGUE) + "\x80");
    EXPECT_EQ(lzw_pending_bits, 1);
    EXPECT_EQ(lzw_bit_buffer, 0u);
    EXPECT_EQ(lzw_code_width, 9);
    EXPECT_EQ(lzw_next_code, LZW_FIRST_FREE_CODE);
    EXPECT_EQ(lzw_current_code, LZW_NONE);
    fclose(out);
    free(buf);
}

TEST(CodeWidths, DistinctBytesAtTheFirstWidening)
{
    const struct {
	int n;
	size_t size;
	const char *tail;
    } cases[] = {
	{255, 290, "7F 20 20"},
	{256, 291, "1F E8 08"},
    };

    for (const auto &c : cases) {
	std::string stream = code_stream(encode_bytes(ascending_bytes(c.n)));
	std::string tail = from_hex(c.tail);

	EXPECT_EQ(stream.size(), c.size) << c.n << " bytes";
	ASSERT_GE(stream.size(), tail.size());
	EXPECT_EQ(hex_of(stream.substr(stream.size() - tail.size())),
		hex_of(tail)) << c.n << " bytes";
    }
}

/*
 * Every count of data codes around a widening and around the clear,
 * past several clears, for two kinds of input that make one data code
 * per byte.
 */
TEST(CodeWidths, EveryBoundaryCount)
{
    const int counts[] = {
	1, 2, 253, 254, 255, 256, 765, 766, 767, 768,
	1789, 1790, 1791, 1792, 3837, 3838, 3839, 3840,
	2 * 3838 + 254, 3 * 3838, 3 * 3838 + 1, 65537,
    };

    for (int n : counts) {
	std::string data = all_pairs_bytes(n);
	EXPECT_EQ(hex_of(code_stream(encode_bytes(data))),
		hex_of(expected_single_byte_codes(data))) << n << " bytes";
	if (n <= 256) {
	    data = ascending_bytes(n);
	    EXPECT_EQ(hex_of(code_stream(encode_bytes(data))),
		    hex_of(expected_single_byte_codes(data)))
		    << n << " ascending bytes";
	}
    }
}

TEST(CodeWidths, ClearAfterThe3838thDataCode)
{
    std::string data = all_pairs_bytes(3840);
    FILE *out = fopen("/dev/null", "w");

    ASSERT_NE(out, nullptr);
    lzw_begin(out);
    lzw_write(out, data.data(), 3838);
    EXPECT_EQ(lzw_next_code, 4095);
    EXPECT_EQ(lzw_code_width, 12);

    /* The next byte sends the 3838th data code, entry 4095 and a clear. */
    lzw_write(out, data.data() + 3838, 1);
    EXPECT_EQ(lzw_next_code, LZW_FIRST_FREE_CODE);
    EXPECT_EQ(lzw_code_width, 9);
    EXPECT_EQ(lzw_current_code, static_cast<unsigned char>(data[3838]));
    EXPECT_EQ(chain_of(static_cast<unsigned char>(data[3837])).size(), 1u);

    lzw_write(out, data.data() + 3839, 1);
    EXPECT_EQ(lzw_next_code, 259);
    EXPECT_EQ(lzw_code_width, 9);
    lzw_end(out);
    fclose(out);
}

/* Ways of cutting the input into blocks, by position of each cut. */
std::vector<std::string>
cut_into_blocks(const std::string &data, const std::vector<size_t> &cuts)
{
    std::vector<std::string> blocks;
    size_t from = 0;

    for (size_t cut : cuts) {
	blocks.push_back(data.substr(from, cut - from));
	from = cut;
    }
    blocks.push_back(data.substr(from));
    return blocks;
}

TEST(Blocks, SplittingChangesNothing)
{
    const std::string text = license_text();
    ASSERT_GT(text.size(), 20000u);
    const std::string whole = encode_bytes(text);

    std::vector<size_t> every_byte, every_seven, odd_places;
    for (size_t i = 1; i < text.size(); i++) {
	every_byte.push_back(i);
	if (i % 7 == 0) {
	    every_seven.push_back(i);
	}
    }
    /* Empty blocks first, in the middle and last, and cuts that fall
     * inside long matches. */
    odd_places = {0, 0, 1, 2, 2, 3, 100, 4095, 4096, 4096, 10000, 10001,
	text.size() - 1, text.size(), text.size()};
    std::vector<size_t> random_places;
    std::string r = random_bytes(200, 7);
    for (size_t i = 0, at = 0; i < r.size(); i++) {
	at += static_cast<unsigned char>(r[i]);
	random_places.push_back(at < text.size() ? at : text.size());
    }

    for (const auto *cuts : {&every_byte, &every_seven, &odd_places,
	    &random_places}) {
	EXPECT_EQ(encode_blocks(cut_into_blocks(text, *cuts)), whole)
		<< cuts->size() << " cuts";
    }
}

TEST(Streams, TwoInARowToOneFile)
{
    const std::string text = license_text();
    const std::string alone = encode_bytes(text);
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);

    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 2; i++) {
	lzw_begin(out);
	lzw_write(out, text.data(), static_cast<int>(text.size()));
	lzw_end(out);
    }
    fclose(out);
    EXPECT_EQ(std::string(buf, size), alone + alone);
    free(buf);
}

/*
 * A stream after one that knew the example's strings, or that was left
 * unfinished with a string open and bits waiting, finds none of them.
 */
TEST(Streams, NothingCarriesOver)
{
    std::string hyphens;
    for (int i = 0; i < 50; i++) {
	hyphens += TEN_BYTES;
    }
    FILE *scratch = fopen("/dev/null", "w");
    ASSERT_NE(scratch, nullptr);

    const std::vector<std::pair<std::string, bool>> before = {
	{hyphens, true}, {hyphens, false}, {"abcde", false},
    };
    for (const auto &[data, finished] : before) {
	lzw_begin(scratch);
	lzw_write(scratch, data.data(), static_cast<int>(data.size()));
	if (finished) {
	    lzw_end(scratch);
	}
	EXPECT_EQ(hex_of(code_stream(encode_bytes(TEN_BYTES))),
		"80 0B 60 50 22 0C 0C 85 01")
		<< "after " << data.size() << " bytes, "
		<< (finished ? "finished" : "unfinished");
    }
    fclose(scratch);
}

}  // namespace
