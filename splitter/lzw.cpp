/*
 * lzw.cpp --
 *
 *	The LZW encoder of the splitter's compressed output bodies.  One
 *	stream at a time runs from lzw_begin to lzw_end; every block handed
 *	to lzw_write in between continues the same stream, so a string may
 *	run across the boundary of two blocks.  The dictionary is a fixed
 *	table of 4096 entries: every root heads a chain through the entries'
 *	links, and a new entry is put directly behind its prefix, so a
 *	search walks the chain of the current string's root.  Codes are 9
 *	to 12 bits wide and leave the encoder most significant bit first.
 */

#include "lzw.h"

int lzw_code_width = 9;
int lzw_pending_bits = 0;
uint32_t lzw_bit_buffer = 0;
int lzw_next_code = LZW_FIRST_FREE_CODE;
LzwEntry lzw_table[LZW_TABLE_SIZE];
int16_t lzw_current_code = LZW_NONE;

static constexpr int LZW_MAX_CODE_WIDTH = 12;

/*
 *----------------------------------------------------------------------
 *
 * lzw_reset_table --
 *
 *	Makes the dictionary hold the 256 roots only and sets the code
 *	width back to 9 bits.  Entries from 258 on keep their old contents:
 *	with every root's link cut they can no longer be reached, and each
 *	is written whole before it is used again.
 *
 * Results:
 *	None.
 *
 *----------------------------------------------------------------------
 */

void
lzw_reset_table()
{
    for (int b = 0; b < 256; b++) {
	lzw_table[b].prefix = LZW_NONE;
	lzw_table[b].byte = static_cast<int16_t>(b);
	lzw_table[b].link = LZW_NONE;
    }
    lzw_next_code = LZW_FIRST_FREE_CODE;
    lzw_code_width = 9;
}

/*
 *----------------------------------------------------------------------
 *
 * lzw_put_code --
 *
 *	Appends one code at the current width to the bit accumulator and
 *	writes every whole byte that it holds.  A clear code resets the
 *	dictionary after it has gone out at the old width; an end code is
 *	followed by the last partial byte, its unused bits zero.
 *
 * Results:
 *	None.
 *
 *----------------------------------------------------------------------
 */

void
lzw_put_code(int code, FILE *out)
{
    /*
     * The bits below the waiting ones are always zero, so adding the
     * shifted code puts it right behind them.
     */
    lzw_bit_buffer += static_cast<uint32_t>(code)
	    << (32 - lzw_pending_bits - lzw_code_width);
    lzw_pending_bits += lzw_code_width;
    while (lzw_pending_bits >= 8) {
	putc(static_cast<int>(lzw_bit_buffer >> 24), out);
	lzw_bit_buffer <<= 8;
	lzw_pending_bits -= 8;
    }
    if (code == LZW_CLEAR_CODE) {
	lzw_reset_table();
    } else if (code == LZW_END_CODE && lzw_pending_bits > 0) {
	putc(static_cast<int>(lzw_bit_buffer >> 24), out);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * lzw_find_child --
 *
 *	Looks for the string of *code followed by byte in the dictionary,
 *	walking the chain from *code's own entry to its end.
 *
 * Results:
 *	1 when the dictionary holds that string, *code then being replaced
 *	by its entry's code; 0 otherwise, *code unchanged.
 *
 *----------------------------------------------------------------------
 */

int
lzw_find_child(int16_t *code, int byte)
{
    int16_t parent = *code;

    if (parent == LZW_NONE) {
	return 0;
    }
    for (int16_t c = parent; c != LZW_NONE; c = lzw_table[c].link) {
	if (lzw_table[c].prefix == parent && lzw_table[c].byte == byte) {
	    *code = c;
	    return 1;
	}
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * lzw_add_entry --
 *
 *	Creates the entry for the string of prefix followed by byte,
 *	directly behind prefix on its chain, and widens the code once the
 *	next code no longer fits.  When the entry was the table's last, the
 *	clear code goes out at 12 bits and the dictionary starts afresh.
 *
 * Results:
 *	None.
 *
 *----------------------------------------------------------------------
 */

void
lzw_add_entry(int prefix, int byte, FILE *out)
{
    int n = lzw_next_code;

    lzw_table[n].prefix = static_cast<int16_t>(prefix);
    lzw_table[n].byte = static_cast<int16_t>(byte);
    lzw_table[n].link = lzw_table[prefix].link;
    lzw_table[prefix].link = static_cast<int16_t>(n);
    lzw_next_code = n + 1;

    if ((lzw_next_code >> lzw_code_width) != 0) {
	lzw_code_width++;
	if (lzw_code_width > LZW_MAX_CODE_WIDTH) {
	    lzw_code_width = LZW_MAX_CODE_WIDTH;
	    lzw_put_code(LZW_CLEAR_CODE, out);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * lzw_begin --
 *
 *	Starts a fresh stream on out, discarding whatever an earlier stream
 *	left: writes the line that makes a PostScript interpreter decode
 *	the rest of the file, then the clear code.
 *
 * Results:
 *	None.  The clear code's last bit waits in the accumulator.
 *
 *----------------------------------------------------------------------
 */

void
lzw_begin(FILE *out)
{
    lzw_current_code = LZW_NONE;
    lzw_pending_bits = 0;
    lzw_bit_buffer = 0;
    fprintf(out, LZW_PROLOGUE);
    lzw_reset_table();
    lzw_put_code(LZW_CLEAR_CODE, out);
}

/*
 *----------------------------------------------------------------------
 *
 * lzw_write --
 *
 *	Adds length bytes of data to the stream, each extending the current
 *	string as far as the dictionary knows it (greedy longest match).
 *	Writes the code of every string that a byte cannot extend; the
 *	string open at the end of the block is continued by the next block
 *	or finished by lzw_end.
 *
 * Results:
 *	None.
 *
 *----------------------------------------------------------------------
 */

void
lzw_write(FILE *out, const char *data, int length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *end = p + (length > 0 ? length : 0);

    if (p == end) {
	return;
    }
    if (lzw_current_code == LZW_NONE) {
	lzw_current_code = *p++;
    }
    for (; p < end; p++) {
	int b = *p;

	if (lzw_find_child(&lzw_current_code, b)) {
	    continue;
	}
	lzw_put_code(lzw_current_code, out);
	lzw_add_entry(lzw_current_code, b, out);
	lzw_current_code = static_cast<int16_t>(b);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * lzw_end --
 *
 *	Finishes the stream: the open string's code, the end code and the
 *	last partial byte.
 *
 *	The encoder makes no entry for the last data code, but a decoder
 *	does when it reads it, and an LZWDecode filter with its default
 *	early change widens the code one entry early.  When the last data
 *	code is the one after which the encoder would have widened (the
 *	254th, 766th or 1790th since the last clear), the decoder therefore
 *	reads the end code one bit wider than the encoder's width, so it is
 *	written that wide; otherwise the decoder would take it for a data
 *	code.  At 12 bits neither side widens further.
 *
 * Results:
 *	None.  A further stream needs lzw_begin.
 *
 *----------------------------------------------------------------------
 */

void
lzw_end(FILE *out)
{
    if (lzw_current_code != LZW_NONE) {
	lzw_put_code(lzw_current_code, out);
	if (((lzw_next_code + 1) >> lzw_code_width) != 0
		&& lzw_code_width < LZW_MAX_CODE_WIDTH) {
	    lzw_code_width++;
	}
    }
    lzw_put_code(LZW_END_CODE, out);
}
