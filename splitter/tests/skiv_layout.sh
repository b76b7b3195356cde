#!/bin/bash
# The bytes of skiv's page files, on small crafted documents: the first
# line, the preamble less its leading comment and empty lines (CR, LF and
# CR LF line ends), the page kept whole from its "%%Page:" line, empty
# pages and empty bodies, three-digit page numbers; with -lz the prologue
# line and a code stream that ghostscript decodes to the plain body; with
# -v a summary and a byte count per file equal to the file's size.
#
# usage: skiv_layout.sh SKIV

. "$(dirname "$0")/skiv_lib.sh"

# put FILE TEXT: writes TEXT, with \n, \r and \t escapes, to FILE.
put() {
	printf '%b' "$2" > "$1"
}

# want NAME BODY: page file NAME must hold the first line, then BODY.
want() {
	mkdir -p want
	put "want/$1" "%!PS-\n$2"
}

# Every case writes doc.ps and the page files it must give into want/.

case_plain_lf() {
	put doc.ps '%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n/F { pop } def\n%%EndProlog\n%%Page: 1 1\n(one) F\n%%Page: 2 2\n(two) F\n%%Page: 3 3\n(three) F\n%%Trailer\n%%EOF\n'
	want p01.ps '/F { pop } def\n%%EndProlog\n%%Page: 1 1\n(one) F\n'
	want p02.ps '/F { pop } def\n%%EndProlog\n%%Page: 2 2\n(two) F\n'
	want p03.ps '/F { pop } def\n%%EndProlog\n%%Page: 3 3\n(three) F\n%%Trailer\n%%EOF\n'
}

# Comment lines ended by CR LF, CR alone and LF, and empty lines of each
# kind, are dropped; a line that begins with a blank stops the skipper,
# and a comment after it stays.
case_line_ends() {
	put doc.ps '%!PS-Adobe-3.0\r\n%%Pages: 2\r\n%%Creator: x\r%%Title: y\n\r\n\r\n  /G { pop } def\r\n%% kept\n%%Page: 1 1\n(a) G\n%%Page: 2 2\n(b) G\n'
	want p01.ps '  /G { pop } def\r\n%% kept\n%%Page: 1 1\n(a) G\n'
	want p02.ps '  /G { pop } def\r\n%% kept\n%%Page: 2 2\n(b) G\n'
}

case_tab_line() {
	put doc.ps '%!PS-Adobe-3.0\n%%Pages: 2\n\n\t/x 1 def\n%%Page: 1 1\nA\n%%Page: 2 2\nB\n'
	want p01.ps '\t/x 1 def\n%%Page: 1 1\nA\n'
	want p02.ps '\t/x 1 def\n%%Page: 2 2\nB\n'
}

# A preamble of comments only: page 1's file loses its page's leading
# comment lines too, later pages keep theirs.
case_comment_preamble() {
	put doc.ps '%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n\n%%Page: 1 1\n%%PageBoundingBox: 0 0 10 10\n\n(a) show\n%%Page: 2 2\n%%PageBoundingBox: 0 0 10 10\n(b) show\n'
	want p01.ps '(a) show\n'
	want p02.ps '%%Page: 2 2\n%%PageBoundingBox: 0 0 10 10\n(b) show\n'
}

# rest_of_document PAGE [LABEL]: skiv must say, after PAGE's verbose
# line, that PAGE holds the rest of the document: that no page line
# followed it, or, when LABEL is given, that the page lines after it,
# labelled below PAGE's LABEL or passed over, were not taken as pages.
REST='-%s: doc.ps: no page line after page %d of %d: page %d holds the rest of the document\n'
REST_LABEL='-%s: doc.ps: no page line after page %d of %d was taken as a page (each has a label below page %d'"'"'s label %d, or was passed over): page %d holds the rest of the document\n'
rest_of_document() {
	echo "$1" > rest
	[ $# -lt 2 ] || echo "$2" > rest-label
}

# Five pages declared, three present: page 3 runs to the end of the file,
# pages 4 and 5 get length 0, and their files hold the stripped preamble
# alone.
case_empty_pages() {
	put doc.ps '%!PS-Adobe-3.0\n%%Pages: 5\n/x 1 def\n%%Page: 1 1\nA\n%%Page: 2 2\nB\n%%Page: 3 3\nC\n%%Trailer\n'
	want p01.ps '/x 1 def\n%%Page: 1 1\nA\n'
	want p02.ps '/x 1 def\n%%Page: 2 2\nB\n'
	want p03.ps '/x 1 def\n%%Page: 3 3\nC\n%%Trailer\n'
	want p04.ps '/x 1 def\n'
	want p05.ps '/x 1 def\n'
	rest_of_document 3
}

# Pages reordered 3, 1, 2: the lower labels start no page, so page 1
# holds every page and pages 2 and 3 the preamble alone; nothing is lost.
case_reordered_labels() {
	put doc.ps '%!PS-Adobe-3.0\n%%Pages: 3\n/x 1 def\n%%Page: 3 1\nC\n%%Page: 1 2\nA\n%%Page: 2 3\nB\n'
	want p01.ps '/x 1 def\n%%Page: 3 1\nC\n%%Page: 1 2\nA\n%%Page: 2 3\nB\n'
	want p02.ps '/x 1 def\n'
	want p03.ps '/x 1 def\n'
	rest_of_document 1 3
}

# Nothing but comments, and one page line for three pages: every file is
# the first line alone, and with -lz a code stream without data (clear
# code, end code, last byte).
case_empty_bodies() {
	put doc.ps '%!PS-Adobe-3.0\n%%Pages: 3\n%%Page: 1 1\n'
	want p01.ps ''
	want p02.ps ''
	want p03.ps ''
	mkdir wantlz
	for f in p01.ps p02.ps p03.ps; do
		put "wantlz/$f" "%!PS-\n$PROLOGUE\n\x80\x40\x40"
	done
	rest_of_document 1
}

# filler SIZE: SIZE bytes of lines of x, the last byte a line feed
# (written as \n, for put).
filler() {
	yes "$(printf '%063d' 0 | tr 0 x)" | head -c $(($1 - 1))
	printf '\\n'
}

# Page 2 holds an embedded picture's "%%Page: 1 9" line whose label is
# the last byte of the first window searched for page 3's line, which
# begins 8 bytes after page 2's.  Page 3 follows the picture closely,
# and page 4 more than a window later.  Every page must still get its
# own file.
case_label_cut_by_window_end() {
	local preamble='%!PS-Adobe-3.0\n%%Pages: 4\n/x 1 def\n'
	local page1='%%Page: 1 1\n(one)\n' page2 page3
	local page4='%%Page: 4 4\n(four)\n%%Trailer\n'

	page3="%%Page: 3 3\n(three)\n$(filler 4200)"
	page2="%%Page: 2 2\n$(filler $((8 + 4096 - 9 - 12)))%%Page: 1 9\n(picture)\n"
	put doc.ps "$preamble$page1$page2$page3$page4"
	want p01.ps "/x 1 def\n$page1"
	want p02.ps "/x 1 def\n$page2"
	want p03.ps "/x 1 def\n$page3"
	want p04.ps "/x 1 def\n$page4"
}

# Page numbers grow a third digit from 100 on.
case_hundred_pages() {
	local n file

	{
		printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 101' '/x 1 def'
		for n in $(seq 1 101); do printf '%%%%Page: %d %d\n(%d)\n' $n $n $n; done
	} > doc.ps
	mkdir want
	for n in $(seq 1 101); do
		printf -v file 'want/p%02d.ps' $n
		printf '%%!PS-\n/x 1 def\n%%%%Page: %d %d\n(%d)\n' $n $n $n > "$file"
	done
}

# check_case NAME: splits the case's document plain and with -lz and
# compares every file with what it must hold.
check_case() {
	local name=$1 mode n pages preamble file size
	local -a files sizes

	pages=$(ls want | wc -l)
	preamble=$(grep -abo -m1 '^%%Page:' doc.ps | cut -d: -f1)
	for mode in plain lz; do
		mkdir "$mode"
		if [ "$mode" = lz ]; then
			"$SKIV" -v -lz -p lz/p doc.ps 2>lz.err
		else
			"$SKIV" -v -p plain/p doc.ps 2>plain.err
		fi || { fail "$name: $mode split failed: $(cat $mode.err)"; continue; }
		[ "$(ls "$mode")" = "$(ls want)" ] || {
			fail "$name: $mode files are $(ls "$mode" | tr '\n' ' ')"
			continue
		}

		files=()
		for n in $(seq 1 "$pages"); do
			printf -v file '%s/p%02d.ps' "$mode" "$n"
			files+=("$file")
		done
		sizes=($(stat -c %s "${files[@]}"))
		{
			printf 'doc.ps: %d pages, %d byte preamble\n' "$pages" \
			    "$preamble"
			for n in $(seq 1 "$pages"); do
				printf '  page %2d -> "%s" (%d bytes)\n' "$n" \
				    "${files[n-1]}" "${sizes[n-1]}"
				[ -f rest ] && [ "$(cat rest)" = "$n" ] || continue
				if [ -f rest-label ]; then
					printf -- "$REST_LABEL" "$SKIV" "$n" "$pages" \
					    "$n" "$(cat rest-label)" "$n"
				else
					printf -- "$REST" "$SKIV" "$n" "$pages" "$n"
				fi
			done
		} > "$mode.experr"
		same_bytes "$mode.err" "$mode.experr" "$name: $mode verbose lines"
	done

	(cd lz && lzw_decode *.ps)
	for file in $(ls want); do
		same_bytes "plain/$file" "want/$file" "$name: plain $file"
		check_lz_file "lz/$file" "want/$file" "$name: -lz $file"
		if [ -f "wantlz/$file" ]; then
			same_bytes "lz/$file" "wantlz/$file" "$name: -lz $file"
		fi
	done
}

# CASES in the environment may name fewer cases, for looking at a failure.
for c in ${CASES:-plain_lf line_ends tab_line comment_preamble empty_pages \
    reordered_labels empty_bodies label_cut_by_window_end hundred_pages}; do
	mkdir "$c"
	(cd "$c" && "case_$c" && check_case "$c"; [ "$failures" = 0 ]) ||
		failures=$((failures + 1))
done

finish
