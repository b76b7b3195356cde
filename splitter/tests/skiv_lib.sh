# Helpers shared by skiv's test scripts, sourced by bash.  The script is
# started with the skiv binary as its first argument; every test works in
# a scratch directory of its own that is removed at the end.

set -u

SKIV=$1
shift
[ -x "$SKIV" ] || { echo "skiv binary not found: $SKIV" >&2; exit 1; }
SKIV=$(cd "$(dirname "$SKIV")" && pwd)/$(basename "$SKIV")

# Where the script was started, for relative arguments.
STARTDIR=$(pwd)
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/skiv-test.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
cd "$SCRATCH" || exit 1

PROLOGUE='currentfile /LZWDecode filter cvx exec'
failures=0

# fail MESSAGE: records a failed check and tells which.
fail() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}

# finish: ends the script with the outcome of its checks.
finish() {
	if [ "$failures" -gt 0 ]; then
		echo "$failures check(s) failed" >&2
		exit 1
	fi
	echo "all checks passed"
	exit 0
}

# same_bytes FILE EXPECTED-FILE WHAT: fails unless both files hold the
# same bytes.
same_bytes() {
	cmp -s "$1" "$2" || fail "$3: $1 differs from $2"
}

# lzw_body FILE: writes to standard output the bytes that ghostscript's
# LZWDecode filter delivers from a compressed output file, after its
# 6-byte first line and its 39-byte prologue line.
lzw_body() {
	gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dNOSAFER -sIN="$1" -c '
		/f IN (r) file def
		f 45 string readstring pop pop
		/d f /LZWDecode filter def
		/o (%stdout) (w) file def
		/b 4096 string def
		{ d b readstring exch o exch writestring not { exit } if } loop
		o flushfile quit'
}

# check_lz_file FILE PLAIN-FILE WHAT: fails unless FILE is the compressed
# form of PLAIN-FILE: the same first line, the prologue line, and a code
# stream that decodes to the rest of PLAIN-FILE.
check_lz_file() {
	if ! head -c 6 "$1" | cmp -s - <(printf '%%!PS-\n'); then
		fail "$3: $1 does not begin with the line %!PS-"
		return
	fi
	if [ "$(head -c 45 "$1" | tail -c 39)" != "$PROLOGUE" ]; then
		fail "$3: $1 lacks the prologue line"
		return
	fi
	lzw_body "$1" > "$1.decoded"
	tail -c +7 "$2" > "$2.body"
	same_bytes "$1.decoded" "$2.body" "$3: decoded body"
	rm -f "$1.decoded" "$2.body"
}
