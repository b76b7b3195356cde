/*
 * lzw.h --
 *
 *	The LZW encoder of the splitter's compressed output bodies: one code
 *	stream at a time, in the code format of PostScript's LZWDecode
 *	filter, introduced by a line that makes the interpreter decode the
 *	rest of the file.
 */

#ifndef SPLITTER_LZW_H
#define SPLITTER_LZW_H

#include <cstdint>
#include <cstdio>

constexpr int LZW_CLEAR_CODE = 256;
constexpr int LZW_END_CODE = 257;
constexpr int LZW_FIRST_FREE_CODE = 258;
constexpr int LZW_TABLE_SIZE = 4096;
constexpr int LZW_NONE = -1;

/* The line that starts every compressed body. */
#define LZW_PROLOGUE "currentfile /LZWDecode filter cvx exec\n"

struct LzwEntry {
    int16_t prefix;	/* code of the string extended; LZW_NONE for a root */
    int16_t byte;	/* the byte appended to the prefix */
    int16_t link;	/* next entry on the root's chain, or LZW_NONE */
};

void lzw_begin(FILE *out);
void lzw_write(FILE *out, const char *data, int length);
void lzw_end(FILE *out);

/* The encoder's own steps, visible for its tests. */
void lzw_reset_table();
void lzw_put_code(int code, FILE *out);
int lzw_find_child(int16_t *code, int byte);
void lzw_add_entry(int prefix, int byte, FILE *out);

/* The encoder's state, visible for its tests. */
extern int lzw_code_width;
extern int lzw_pending_bits;
extern uint32_t lzw_bit_buffer;
extern int lzw_next_code;
extern LzwEntry lzw_table[LZW_TABLE_SIZE];
extern int16_t lzw_current_code;

#endif
