/*
 * lzw_gs_test.cpp --
 *
 *	The encoder's streams read back by ghostscript's LZWDecode filter,
 *	which must give exactly the bytes that went in: real documents and
 *	random data, cut where the last data code falls around every code
 *	width boundary and around the clear, and whole inputs far past
 *	several clears.  Ghostscript's LZWEncode filter must give the same
 *	code stream for each.  Also whole files in the form the splitter
 *	writes them, run as PostScript programs.
 */

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "lzw.h"
#include "lzw_support.h"

namespace {

/* Where the last data code of a stream falls: its number since the
 * last clear; each is tried after no clear and after two. */
const int LAST_CODE_NUMBERS[] = {
    1, 2, 253, 254, 255, 256, 765, 766, 767, 768,
    1789, 1790, 1791, 1792, 3837, 3838,
};

/* Bytes the decoder must never read, put after every code stream. */
const std::string TRAILING_JUNK(16, '\x55');

struct Source {
    std::string name;
    std::string data;
};

struct DecodeCase {
    std::string name;
    std::string data;
};

/*
 * Lines of decoding in ghostscript: where a run fails, the name of the
 * failing input is printed and the rest go on.
 */
const char DECODE_PROCEDURE[] =
    "/decode {\t% input-name output-name\n"
    "  (w) file exch (r) file /LZWDecode filter 65536 string\n"
    "  { 2 copy readstring exch 4 index exch writestring not { exit } if }"
    " loop\n"
    "  pop closefile closefile\n"
    "} bind def\n"
    "/try {\t% input-name output-name\n"
    "  /output-name exch def /input-name exch def\n"
    "  { input-name output-name decode } stopped\n"
    "  { (FAILED ) print input-name print (\\n) print flush } if clear\n"
    "} bind def\n";

/*
 * The shortest prefix of data after which a stream would end with the
 * given data code number, after the given count of clears; -1 if data
 * is too short.
 */
long
prefix_ending_at(const std::vector<EndPoint> &points, int clears, int number)
{
    for (size_t n = 0; n < points.size(); n++) {
	if (points[n].clears == clears && points[n].code_number == number) {
	    return static_cast<long>(n);
	}
    }
    return -1;
}

/*
 * Runs the script in ghostscript with its output gathered in a log.
 * Returns the log; fails the test when ghostscript does not end well.
 */
std::string
run_ghostscript(const ScratchDir &dir, const std::string &script)
{
    std::string log = dir.path("gs.log");
    std::string command = "gs -q -dNOSAFER -dBATCH -dNODISPLAY "
	    + dir.path(script) + " >" + log + " 2>&1";
    int status = std::system(command.c_str());
    std::string text = read_file(log);

    EXPECT_EQ(status, 0) << command << "\n" << text
	    << (WEXITSTATUS(status) == 127 ? "\nghostscript (gs) is needed" : "");
    return text;
}

/*
 * Compares two byte strings; reports the first difference rather than
 * the whole of both.
 */
::testing::AssertionResult
same_bytes(const std::string &name, const std::string &want,
	const std::string &got)
{
    if (want == got) {
	return ::testing::AssertionSuccess();
    }
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) {
	i++;
    }
    return ::testing::AssertionFailure() << name << ": expected "
	    << want.size() << " bytes, got " << got.size()
	    << ", first difference at byte " << i;
}

/*
 * Encodes every case into a file of its own, decodes them all in one
 * ghostscript run and compares the results with the inputs.
 */
void
decode_and_compare(const std::vector<DecodeCase> &cases)
{
    ScratchDir dir;
    std::string script = DECODE_PROCEDURE;

    for (size_t i = 0; i < cases.size(); i++) {
	std::string base = "case" + std::to_string(i);
	write_file(dir.path(base + ".lzw"),
		code_stream(encode_bytes(cases[i].data)) + TRAILING_JUNK);
	script += "(" + dir.path(base + ".lzw") + ") ("
		+ dir.path(base + ".out") + ") try\n";
    }
    write_file(dir.path("decode.ps"), script);
    std::string log = run_ghostscript(dir, "decode.ps");
    EXPECT_EQ(log, "");

    for (size_t i = 0; i < cases.size(); i++) {
	std::string base = "case" + std::to_string(i);
	EXPECT_TRUE(same_bytes(cases[i].name, cases[i].data,
		read_file(dir.path(base + ".out"))));
    }
}

/* Input made of runs of one byte, the case where a code names the
 * entry that the decoder is only about to make. */
std::string
runs_of_bytes()
{
    std::string data;
    std::string runs = random_bytes(2 * 3000, 11);

    for (size_t i = 0; i < runs.size(); i += 2) {
	data.append(static_cast<unsigned char>(runs[i]) % 64 + 1, runs[i + 1]);
    }
    return data;
}

std::vector<Source>
sources()
{
    return {
	{"groff", groff_document()},
	{"license", license_text()},
	{"random", random_bytes(60000, 1)},
	{"runs", runs_of_bytes()},
	{"pairs", all_pairs_bytes(65537)},
    };
}

/*
 * Every source cut where its last data code is each of the numbers
 * above, after no clear and after two, and each source whole.
 */
std::vector<DecodeCase>
boundary_cases()
{
    std::vector<DecodeCase> cases;

    for (const Source &s : sources()) {
	EXPECT_FALSE(s.data.empty()) << s.name;
	std::vector<EndPoint> points = end_points(s.data);

	EXPECT_GE(points.back().clears, 3) << s.name << " is too short";
	for (int clears : {0, 2}) {
	    for (int number : LAST_CODE_NUMBERS) {
		long n = prefix_ending_at(points, clears, number);
		if (n < 0) {
		    ADD_FAILURE() << s.name << " never ends at data code "
			    << number << " after " << clears << " clears";
		    continue;
		}
		cases.push_back({s.name + " ending at data code "
			+ std::to_string(number) + " after "
			+ std::to_string(clears) + " clears",
			s.data.substr(0, static_cast<size_t>(n))});
	    }
	}
	cases.push_back({s.name + " whole", s.data});
    }
    return cases;
}

TEST(Ghostscript, DecodesEveryBoundaryAndWholeInputs)
{
    decode_and_compare(boundary_cases());
}

/*
 * Ghostscript's own LZWEncode filter makes the same greedy codes and
 * ends its streams as its decoder reads them, so its output for the
 * same input is the same code stream, end code width included.
 */
TEST(Ghostscript, EncoderFilterGivesTheSameCodes)
{
    ScratchDir dir;
    std::vector<DecodeCase> cases = boundary_cases();
    std::string script = "/buf 65536 string def\n"
	"/encode {\t% input-name output-name\n"
	"  (w) file /LZWEncode filter exch (r) file\n"
	"  { dup buf readstring exch 3 index exch writestring not { exit } if }"
	" loop\n"
	"  closefile closefile\n"
	"} bind def\n";

    for (size_t i = 0; i < cases.size(); i++) {
	std::string base = "case" + std::to_string(i);
	write_file(dir.path(base + ".in"), cases[i].data);
	script += "(" + dir.path(base + ".in") + ") ("
		+ dir.path(base + ".gs") + ") encode\n";
    }
    write_file(dir.path("encode.ps"), script);
    EXPECT_EQ(run_ghostscript(dir, "encode.ps"), "");

    for (size_t i = 0; i < cases.size(); i++) {
	std::string base = "case" + std::to_string(i);
	EXPECT_TRUE(same_bytes(cases[i].name,
		read_file(dir.path(base + ".gs")),
		code_stream(encode_bytes(cases[i].data))));
    }
}

/* Text for a PostScript string literal holding the bytes. */
std::string
postscript_string(const std::string &bytes)
{
    std::string s = "(";

    for (unsigned char b : bytes) {
	if (b == '(' || b == ')' || b == '\\') {
	    s += '\\';
	    s += static_cast<char>(b);
	} else if (b >= 0x20 && b < 0x7F) {
	    s += static_cast<char>(b);
	} else {
	    char octal[8];
	    snprintf(octal, sizeof octal, "\\%03o", b);
	    s += octal;
	}
    }
    return s + ")";
}

/*
 * A PostScript program that writes data to the named file, followed by
 * a comment that runs to the end, so that any longer prefix of it is
 * still the same program.
 */
std::string
writer_program(const std::string &data, const std::string &output)
{
    std::string program = "/o " + postscript_string(output)
	    + " (w) file def\n";

    for (size_t at = 0; at < data.size(); at += 4000) {
	program += "o " + postscript_string(data.substr(at, 4000))
		+ " writestring\n";
    }
    program += "o closefile\n%";
    std::string filler = random_bytes(12000, 5);
    for (char &c : filler) {
	c = static_cast<char>(0x21 + static_cast<unsigned char>(c) % 94);
    }
    return program + filler;
}

/*
 * Whole files as the splitter writes them: its first line, then the
 * stream that the prologue line makes the interpreter decode and run.
 * Each program writes its data; its length is chosen so that the last
 * data code falls at a widening or at a full table.
 */
TEST(Ghostscript, RunsCompressedProgramFiles)
{
    ScratchDir dir;
    std::string script;
    std::vector<DecodeCase> cases;
    const Source payloads[] = {
	{"groff", groff_document()},
	{"random", random_bytes(20000, 3)},
    };

    for (const Source &p : payloads) {
	for (int number : {254, 766, 1790, 3838, 100}) {
	    std::string base = "file" + std::to_string(cases.size());
	    std::string program = writer_program(p.data,
		    dir.path(base + ".out"));
	    size_t fixed = program.find("closefile\n%") + 11;
	    std::vector<EndPoint> points = end_points(program);
	    long n = -1;

	    for (size_t i = fixed; i < points.size() && n < 0; i++) {
		if (points[i].code_number == number) {
		    n = static_cast<long>(i);
		}
	    }
	    ASSERT_GE(n, 0) << p.name << " program for data code " << number;
	    write_file(dir.path(base + ".ps"), "%!PS-\n"
		    + encode_bytes(program.substr(0, static_cast<size_t>(n))));
	    script += "{ (" + dir.path(base + ".ps") + ") run } stopped"
		    " { (FAILED " + base + "\\n) print flush } if clear\n";
	    cases.push_back({p.name + " program ending at data code "
		    + std::to_string(number), p.data});
	}
    }
    write_file(dir.path("run.ps"), script);
    EXPECT_EQ(run_ghostscript(dir, "run.ps"), "");

    for (size_t i = 0; i < cases.size(); i++) {
	EXPECT_TRUE(same_bytes(cases[i].name, cases[i].data,
		read_file(dir.path("file" + std::to_string(i) + ".out"))));
    }
}

}  // namespace
