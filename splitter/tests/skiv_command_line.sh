#!/bin/bash
# skiv's command line as a table of cases: options, input from a file,
# standard input or a pipe, every exit status with its messages to the
# byte, and the overwrite check.  Every case runs in a directory of its
# own under the program name "splitx", so that the messages show the name
# as started while the usage line keeps naming skiv.
#
# usage: skiv_command_line.sh SKIV

. "$(dirname "$0")/skiv_lib.sh"

mkdir in
printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 3' '%%EndComments' '/F { pop } def' \
	'%%EndProlog' '%%Page: 1 1' '(one) F' '%%Page: 2 2' '(two) F' \
	'%%Page: 3 3' '(three) F' '%%Trailer' '%%EOF' > in/three.ps
printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 1' '%%Page: 1 1' 'showpage' > in/one.ps
printf '%s\n' '%!' 'showpage' > in/fallback.ps
printf 'plain text, not a document\n' > in/notps.txt
: > in/empty.ps
# 62 bytes cannot hold the 268435454 pages that this document declares.
printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 268435454' '%%Page: 1 1' 'a' \
	'%%Page: 2 2' 'b' > in/beyond.ps
# Labels 2, 1, 3: the lower label starts no page, and the page line after
# it in the same window is passed over, so page 1 holds the rest.
printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 3' '/pre 1 def' '%%Page: 2 1' 'A' \
	'%%Page: 1 2' 'B' '%%Page: 3 3' 'C' > in/restarted.ps
inputs="three.ps one.ps fallback.ps notps.txt empty.ps beyond.ps restarted.ps"

# What each page of three.ps must become: the preamble less its leading
# comment lines, then the page.
printf '%s\n' '%!PS-' '/F { pop } def' '%%EndProlog' '%%Page: 1 1' '(one) F' > ref1
printf '%s\n' '%!PS-' '/F { pop } def' '%%EndProlog' '%%Page: 2 2' '(two) F' > ref2
printf '%s\n' '%!PS-' '/F { pop } def' '%%EndProlog' '%%Page: 3 3' '(three) F' \
	'%%Trailer' '%%EOF' > ref3
# And what restarted.ps must become.
printf '%s\n' '%!PS-' '/pre 1 def' '%%Page: 2 1' 'A' '%%Page: 1 2' 'B' \
	'%%Page: 3 3' 'C' > restarted1
printf '%s\n' '%!PS-' '/pre 1 def' > restarted2
cp restarted2 restarted3

USAGE='-usage: skiv [-lz] [-p fileprefix] [-v] [file]\n'
# A prefix longer than a file name may be.
LONG=$(printf '%0256d' 0 | tr 0 n)
VERBOSE3='3 pages, 67 byte preamble\n  page  1 -> "p01.ps" (53 bytes)\n  page  2 -> "p02.ps" (53 bytes)\n  page  3 -> "p03.ps" (71 bytes)\n'

# run_case NAME STDIN SETUP ARGS STATUS STDERR OUTPUTS BODY
#   STDIN    "-" for none, "file:NAME" from a file, "pipe:NAME" through
#            a pipe
#   SETUP    shell commands run in the case's directory first
#   ARGS     the arguments, split at blanks
#   STDERR   the expected standard error, with \n for line ends
#   OUTPUTS  the files expected in the directory afterwards, in page
#            order, besides the inputs ("-" for none)
#   BODY     "plain" or "lz": each listed file that skiv made must hold
#            page k of three.ps, k being its place in the list;
#            "restarted": file k must be restarted.ps's page k
run_case() {
	local name=$1 stdin=$2 setup=$3 args=$4 status=$5 stderr=$6
	local outputs=$7 body=$8
	local dir=$SCRATCH/case-$name got_status made f k

	mkdir "$dir"
	for f in $inputs; do cp "in/$f" "$dir/"; done
	(cd "$dir" && eval "$setup")
	local before
	before=$(cd "$dir" && ls -A | sort)
	local sums
	sums=$(cd "$dir" && for f in $before; do
		[ -f "$f" ] && cksum "./$f"; done)

	# shellcheck disable=SC2086
	case $stdin in
	-)	(cd "$dir" && exec -a splitx "$SKIV" $args </dev/null) 2>"$dir.err" ;;
	file:*)	(cd "$dir" && exec -a splitx "$SKIV" $args <"${stdin#file:}") \
			2>"$dir.err" ;;
	pipe:*)	(cd "$dir" && cat "${stdin#pipe:}" | (exec -a splitx "$SKIV" $args)) \
			2>"$dir.err" ;;
	esac
	got_status=$?

	[ "$got_status" = "$status" ] ||
		fail "$name: status $got_status, expected $status"
	printf '%b' "$stderr" > "$dir.experr"
	cmp -s "$dir.err" "$dir.experr" ||
		fail "$name: standard error was '$(cat "$dir.err")'," \
		    "expected '$(cat "$dir.experr")'"

	made=$(cd "$dir" && for f in $(ls -A); do
		case " $inputs " in *" $f "*) ;; *) echo "$f" ;; esac; done | sort)
	[ "$outputs" = "-" ] && outputs=
	[ "$made" = "$(printf '%s\n' $outputs | sed '/^$/d' | sort)" ] ||
		fail "$name: files made: '$(echo $made)', expected '$outputs'"

	# Files that were there before must be untouched.
	[ "$sums" = "$(cd "$dir" && for f in $before; do
		[ -f "$f" ] && cksum "./$f"; done)" ] ||
		fail "$name: a file that existed was changed"

	k=0
	for f in $outputs; do
		k=$((k + 1))
		case " $(echo $before) " in *" $f "*) continue ;; esac
		[ -f "$dir/$f" ] || continue
		case $body in
		plain)	same_bytes "$dir/$f" "ref$k" "$name" ;;
		lz)	check_lz_file "$dir/$f" "ref$k" "$name" ;;
		restarted) same_bytes "$dir/$f" "restarted$k" "$name" ;;
		esac
	done
}

P3="p01.ps p02.ps p03.ps"
while IFS='|' read -r name stdin setup args status stderr outputs body; do
	case $name in ''|\#*) continue ;; esac
	stderr=${stderr//USAGE/$USAGE}
	stderr=${stderr//VERBOSE3/$VERBOSE3}
	stderr=${stderr//LONG/$LONG}
	args=${args//LONG/$LONG}
	outputs=${outputs//P3/$P3}
	run_case "$name" "$stdin" "$setup" "$args" "$status" "$stderr" \
	    "$outputs" "$body"
done <<'EOF'
# name|stdin|setup|args|status|stderr|outputs|body
no-arguments|file:three.ps|||1|USAGE|-|-
unknown-option|-||-x three.ps|1|USAGE|-|-
lzw-is-no-option|-||-lzw three.ps|1|USAGE|-|-
vv-is-no-option|-||-vv three.ps|1|USAGE|-|-
prefix-glued-to-p|-||-pout three.ps|1|USAGE|-|-
double-hyphen|-||-- three.ps|1|USAGE|-|-
unknown-after-options|-||-v -lz -x three.ps|1|USAGE|-|-
p-without-argument|file:three.ps||-p|1|USAGE|-|-
p-last-after-options|file:three.ps||-lz -v -p|1|USAGE|-|-
missing-input|-||missing.ps|1|missing.ps: No such file or directory\n|-|-
directory-input|-|mkdir sub|sub|1|-splitx: sub is not a valid postscript file\n|sub|-
not-postscript|-||notps.txt|1|-splitx: notps.txt is not a valid postscript file\n|-|-
empty-input|-||empty.ps|1|-splitx: empty.ps is not a valid postscript file\n|-|-
pipe-by-hyphen|pipe:three.ps||-|1|-splitx: <stdin> is not a valid postscript file\n|-|-
pipe-by-options-alone|pipe:three.ps||-v|1|-splitx: <stdin> is not a valid postscript file\n|-|-
one-page|-||one.ps|2|-splitx: one.ps has only one page\n|-|-
no-structure|-||fallback.ps|2|-splitx: fallback.ps has only one page\n|-|-
one-page-stdin|file:one.ps||-|2|-splitx: <stdin> has only one page\n|-|-
hyphen-ends-options|file:one.ps||- three.ps|2|-splitx: <stdin> has only one page\n|-|-
file|-||three.ps|0||P3|plain
stdin-by-hyphen|file:three.ps||-|0||P3|plain
stdin-by-options-alone|file:three.ps||-v|0|<stdin>: VERBOSE3|P3|plain
verbose|-||-v three.ps|0|three.ps: VERBOSE3|P3|plain
compressed|-||-lz three.ps|0||P3|lz
compressed-option-repeated|-||-lz -lz three.ps|0||P3|lz
prefix-lz|-||-p -lz three.ps|0||-lz01.ps -lz02.ps -lz03.ps|plain
prefix-hyphen|file:three.ps||-p - -|0||-01.ps -02.ps -03.ps|plain
later-prefix-wins|-||-p a -p b three.ps|0||b01.ps b02.ps b03.ps|plain
options-after-input-ignored|-||three.ps -lz|0||P3|plain
second-input-ignored|-||three.ps missing.ps -x|0||P3|plain
two-names-taken|-|echo keep >p01.ps; echo keep >p03.ps|three.ps|4|-splitx: file p01.ps exists - won't overwrite\n-splitx: file p03.ps exists - won't overwrite\n|p01.ps p03.ps|-
name-is-a-directory|-|mkdir p02.ps|-lz three.ps|4|-splitx: file p02.ps exists - won't overwrite\n|p02.ps|-
path-through-a-file|-|echo keep >plain|-p plain/x three.ps|4|-splitx: cannot check file plain/x01.ps: Not a directory\n-splitx: cannot check file plain/x02.ps: Not a directory\n-splitx: cannot check file plain/x03.ps: Not a directory\n|plain|-
name-too-long|-||-p LONG three.ps|4|-splitx: cannot check file LONG01.ps: File name too long\n-splitx: cannot check file LONG02.ps: File name too long\n-splitx: cannot check file LONG03.ps: File name too long\n|-|-
missing-directory|-||-p nodir/x three.ps|3|nodir/x01.ps: No such file or directory\n|-|-
dangling-symlink|-|ln -s target p02.ps|three.ps|4|-splitx: file p02.ps exists - won't overwrite\n|p02.ps|-
count-beyond-file|-||beyond.ps|1|-splitx: beyond.ps declares more pages than the file can hold\n|-|-
labels-start-again|-||restarted.ps|0|-splitx: restarted.ps: no page line after page 1 of 3 was taken as a page (each has a label below page 1's label 2, or was passed over): page 1 holds the rest of the document\n|P3|restarted
count-beyond-file-before-names|-|echo keep >p01.ps|-v beyond.ps|1|-splitx: beyond.ps declares more pages than the file can hold\n|p01.ps|-
EOF

finish
