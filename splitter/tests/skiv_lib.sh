# Helpers shared by skiv's test scripts, sourced by bash.  The script is
# started with the skiv binary as its first argument; every test works in
# a scratch directory of its own that is removed at the end, unless KEEP
# is set in the environment, for looking at a failure.

set -u

SKIV=$1
shift
[ -x "$SKIV" ] || { echo "skiv binary not found: $SKIV" >&2; exit 1; }
SKIV=$(cd "$(dirname "$SKIV")" && pwd)/$(basename "$SKIV")

# Where the script was started, for relative arguments.
STARTDIR=$(pwd)
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/skiv-test.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$SCRATCH"' EXIT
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

# lzw_decode FILE...: has ghostscript's LZWDecode filter decode each
# compressed output file, after its 6-byte first line and its 39-byte
# prologue line, into FILE.body; one run of ghostscript serves them all.
lzw_decode() {
	local f script

	script=$(mktemp "$SCRATCH/decode.XXXXXX")
	cat > "$script" <<'PS'
/buf 4096 string def
/decode {
	(w) file /out exch def
	(r) file dup 45 string readstring pop pop
	/LZWDecode filter /in exch def
	{ in buf readstring exch out exch writestring not { exit } if } loop
	out closefile in closefile
} def
PS
	for f in "$@"; do echo "($f) ($f.body) decode" >> "$script"; done
	gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dNOSAFER "$script"
	rm -f "$script"
}

# check_lz_file FILE PLAIN-FILE WHAT: fails unless FILE is the compressed
# form of PLAIN-FILE: the same 6-byte first line, the 39-byte prologue
# line, a code stream that begins with the clear code (byte 80) and
# decodes to the rest of PLAIN-FILE.  FILE.body is made when lzw_decode
# has not made it already, and removed.
check_lz_file() {
	[ -f "$SCRATCH/lz-head" ] ||
		printf '%%!PS-\n%s\n\x80' "$PROLOGUE" > "$SCRATCH/lz-head"
	if ! cmp -s -n 46 "$1" "$SCRATCH/lz-head"; then
		fail "$3: $1 does not begin with the first line, the prologue" \
		    "line and the clear code"
		return
	fi
	[ -f "$1.body" ] || lzw_decode "$1"
	tail -c +7 "$2" | cmp -s - "$1.body" ||
		fail "$3: $1 does not decode to the body of $2"
	rm -f "$1.body"
}

# make_hex_doc BYTES...: writes doc.ps, a document of one page for each
# argument, of about that many bytes of random hexadecimal text, and into
# want/ the page files that skiv must make of it.
make_hex_doc() {
	local n=0 size file

	mkdir -p want
	printf '%s\n' '%!PS-Adobe-3.0' "%%Pages: $#" '%%EndComments' \
	    '/x 1 def' > doc.ps
	for size in "$@"; do
		n=$((n + 1))
		printf -v file 'want/p%02d.ps' "$n"
		{
			printf '%%%%Page: %d %d\n' "$n" "$n"
			head -c $((size / 2)) /dev/urandom | od -An -v -tx1 |
			    tr -d ' '
		} > page
		cat page >> doc.ps
		{ printf '%s\n' '%!PS-' '/x 1 def'; cat page; } > "$file"
	done
	rm -f page
}
