/*
 * lzw_support.h --
 *
 *	Helpers shared by the encoder's tests: running whole streams into
 *	memory, input data with known properties, and files.
 */

#ifndef SPLITTER_TESTS_LZW_SUPPORT_H
#define SPLITTER_TESTS_LZW_SUPPORT_H

#include <string>
#include <vector>

/* Everything one stream writes (prologue line and code stream). */
std::string encode_blocks(const std::vector<std::string> &blocks);
std::string encode_bytes(const std::string &data);

/* The code stream of encoder output, without its prologue line. */
std::string code_stream(const std::string &output);

/* Bytes from hexadecimal digits, spaces ignored: "80 40 40". */
std::string from_hex(const char *hex);

/*
 * Input whose neighbouring pairs never repeat, so that every byte is a
 * data code of its own: n bytes of the all-pairs sequence 00 00 01 00 02
 * ... FF (each of the 65536 pairs once; n at most 65537).
 */
std::string all_pairs_bytes(int n);

/* n bytes from a fixed-seed generator. */
std::string random_bytes(int n, unsigned seed);

/* The text of a license file that every Debian system has. */
std::string license_text();

/* PostScript that groff makes of that text. */
std::string groff_document();

/*
 * The data-code count of a stream that would end after n bytes of data:
 * which data code since the last clear its last one would be, and how
 * many clears came before.  counts[n] for n = 0 .. data.size().
 */
struct EndPoint {
    int clears;
    int code_number;
};
std::vector<EndPoint> end_points(const std::string &data);

/* Whole-file helpers; each fails the calling test on error. */
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);

/* A directory of its own for one test, removed with its files. */
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    std::string path(const std::string &name) const;
  private:
    std::string dir_;
};

#endif
