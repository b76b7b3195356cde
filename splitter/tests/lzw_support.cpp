/*
 * lzw_support.cpp --
 *
 *	Helpers shared by the encoder's tests.
 */

#include "lzw_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lzw.h"

static const char LICENSE_PATH[] = "/usr/share/common-licenses/GPL-3";

/*
 * encode_blocks --
 *	Runs one stream over the blocks into memory.  Returns all it wrote.
 */
std::string
encode_blocks(const std::vector<std::string> &blocks)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);

    if (out == nullptr) {
	ADD_FAILURE() << "open_memstream: " << strerror(errno);
	return std::string();
    }
    lzw_begin(out);
    for (const std::string &block : blocks) {
	lzw_write(out, block.data(), static_cast<int>(block.size()));
    }
    lzw_end(out);
    fclose(out);
    std::string result(buf, size);
    free(buf);
    return result;
}

/*
 * encode_bytes --
 *	Runs one stream over data given as one block.  Returns all it wrote.
 */
std::string
encode_bytes(const std::string &data)
{
    return encode_blocks({data});
}

/*
 * code_stream --
 *	Returns output without its prologue line; fails the test when the
 *	line is not there.
 */
std::string
code_stream(const std::string &output)
{
    const std::string prologue = LZW_PROLOGUE;

    if (output.compare(0, prologue.size(), prologue) != 0) {
	ADD_FAILURE() << "output does not begin with the prologue line";
	return std::string();
    }
    return output.substr(prologue.size());
}

/*
 * from_hex --
 *	Returns the bytes that pairs of hexadecimal digits give.
 */
std::string
from_hex(const char *hex)
{
    std::string bytes;
    std::string digits;

    for (const char *p = hex; *p != '\0'; p++) {
	if (*p != ' ') {
	    digits += *p;
	}
	if (digits.size() == 2) {
	    bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
	    digits.clear();
	}
    }
    return bytes;
}

/*
 * all_pairs_bytes --
 *	Returns the first n bytes of a sequence in which every ordered pair
 *	of byte values stands next to each other exactly once: each value a,
 *	then a b for every b above a, for a from 00 to FF, and 00 again to
 *	close the last pair.
 */
std::string
all_pairs_bytes(int n)
{
    std::string seq;

    for (int a = 0; a < 256; a++) {
	seq += static_cast<char>(a);
	for (int b = a + 1; b < 256; b++) {
	    seq += static_cast<char>(a);
	    seq += static_cast<char>(b);
	}
    }
    seq += '\0';
    return seq.substr(0, static_cast<size_t>(n));
}

/*
 * random_bytes --
 *	Returns n bytes from a generator whose sequence the C++ library
 *	fixes, so every run sees the same data.
 */
std::string
random_bytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string data;

    for (int i = 0; i < n; i++) {
	data += static_cast<char>(gen() & 0xFF);
    }
    return data;
}

/*
 * license_text --
 *	Returns the text of the GNU GPL that Debian's base files carry.
 */
std::string
license_text()
{
    return read_file(LICENSE_PATH);
}

/*
 * groff_document --
 *	Returns a PostScript document that groff sets from the license
 *	text, every line taken as text rather than as a request.
 */
std::string
groff_document()
{
    std::string command = std::string("sed -e 's/\\\\/\\\\e/g' "
	    "-e 's/^/\\\\\\&/' ") + LICENSE_PATH + " | groff -Tps";
    FILE *pipe = popen(command.c_str(), "r");
    std::string doc;
    char buf[8192];
    size_t n;

    if (pipe == nullptr) {
	ADD_FAILURE() << "cannot run groff: " << strerror(errno);
	return doc;
    }
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) {
	doc.append(buf, n);
    }
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    EXPECT_EQ(doc.compare(0, 4, "%!PS"), 0) << "groff made no PostScript";
    return doc;
}

/*
 * end_points --
 *	Feeds data byte by byte to a stream that goes nowhere and notes,
 *	after each byte, which data code since the last clear a stream
 *	ended there would end with: every data code but the last makes an
 *	entry, so that is one more than the entries made since the clear.
 *	Returns one record per prefix length, 0 to data.size().
 */
std::vector<EndPoint>
end_points(const std::string &data)
{
    std::vector<EndPoint> points;
    FILE *out = fopen("/dev/null", "w");
    int clears = 0;

    if (out == nullptr) {
	ADD_FAILURE() << "/dev/null: " << strerror(errno);
	return points;
    }
    lzw_begin(out);
    points.push_back({0, 0});
    for (size_t i = 0; i < data.size(); i++) {
	int before = lzw_next_code;

	lzw_write(out, &data[i], 1);
	if (lzw_next_code < before) {
	    clears++;
	}
	points.push_back({clears, lzw_next_code - LZW_FIRST_FREE_CODE + 1});
    }
    lzw_end(out);
    fclose(out);
    return points;
}

/*
 * read_file --
 *	Returns the whole content of the file at path.
 */
std::string
read_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    std::string data;
    char buf[65536];
    size_t n;

    if (f == nullptr) {
	ADD_FAILURE() << path << ": " << strerror(errno);
	return data;
    }
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
	data.append(buf, n);
    }
    EXPECT_FALSE(ferror(f)) << path << ": read error";
    fclose(f);
    return data;
}

/*
 * write_file --
 *	Makes the file at path hold exactly data.
 */
void
write_file(const std::string &path, const std::string &data)
{
    FILE *f = fopen(path.c_str(), "wb");

    if (f == nullptr) {
	ADD_FAILURE() << path << ": " << strerror(errno);
	return;
    }
    size_t written = fwrite(data.data(), 1, data.size(), f);
    int closed = fclose(f);
    EXPECT_EQ(written, data.size()) << path << ": short write";
    EXPECT_EQ(closed, 0) << path << ": " << strerror(errno);
}

ScratchDir::ScratchDir()
{
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0'
	    ? tmp : "/tmp") + "/lzw-test.XXXXXX";

    if (mkdtemp(&templ[0]) == nullptr) {
	ADD_FAILURE() << templ << ": " << strerror(errno);
	return;
    }
    dir_ = templ;
}

/*
 * ~ScratchDir --
 *	Removes the directory and the files in it; it holds no
 *	subdirectories.
 */
ScratchDir::~ScratchDir()
{
    if (dir_.empty()) {
	return;
    }
    DIR *d = opendir(dir_.c_str());
    if (d != nullptr) {
	struct dirent *e;
	while ((e = readdir(d)) != nullptr) {
	    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
		unlink(path(e->d_name).c_str());
	    }
	}
	closedir(d);
    }
    rmdir(dir_.c_str());
}

std::string
ScratchDir::path(const std::string &name) const
{
    return dir_ + "/" + name;
}
