#!/bin/bash
# Real documents from real producers, made at test time from the sample
# document's source: groff's PostScript, enscript's listing of the source
# and pdftops' conversion of groff's PDF.  Every page file that skiv
# writes, plain and with -lz, must render in ghostscript to the very image
# of that page of the whole document.  A groff document whose page labels
# start again must lose no page.
#
# usage: skiv_render.sh SKIV SAMPLE-DIR

. "$(dirname "$0")/skiv_lib.sh"
SAMPLE=$1/guide.ms
case $SAMPLE in /*) ;; *) SAMPLE=$STARTDIR/$SAMPLE ;; esac
[ -f "$SAMPLE" ] || { echo "sample source not found: $SAMPLE" >&2; exit 1; }

# render DOC PATTERN: renders every page of DOC into PATTERN, which holds
# %d for the page number.  Low resolution keeps the suite fast; ppmraw
# images carry no time stamp, so equal pages give equal bytes.
render() {
	gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r24 -o "$2" "$1"
}

# check_document NAME DOC: splits DOC both ways and compares every page.
check_document() {
	local name=$1 doc=$2 pages n file mode

	mkdir "$name" "$name/plain" "$name/lz" "$name/whole"
	render "$doc" "$name/whole/%d.ppm" ||
		{ fail "$name: ghostscript cannot render the document"; return; }
	pages=$(ls "$name/whole" | wc -l)
	[ "$pages" -ge 3 ] ||
		{ fail "$name: only $pages pages to compare"; return; }
	# Distinct pages show that the rendering tells pages apart.
	cmp -s "$name/whole/1.ppm" "$name/whole/2.ppm" &&
		fail "$name: pages 1 and 2 render alike"

	"$SKIV" -p "$name/plain/p" "$doc" || fail "$name: plain split failed"
	"$SKIV" -lz -p "$name/lz/p" "$doc" || fail "$name: -lz split failed"
	for mode in plain lz; do
		[ "$(ls "$name/$mode" | wc -l)" = "$pages" ] ||
			fail "$name: $mode split has not $pages files"
	done

	for n in $(seq 1 "$pages"); do
		for mode in plain lz; do
			file=$name/$mode/p$(printf %02d "$n").ps
			mkdir -p "$name/$mode.img$n"
			render "$file" "$name/$mode.img$n/%d.ppm" ||
				fail "$name: ghostscript rejects $file"
			[ "$(ls "$name/$mode.img$n")" = "1.ppm" ] ||
				fail "$name: $file does not render as one page"
			same_bytes "$name/$mode.img$n/1.ppm" \
			    "$name/whole/$n.ppm" "$name: page $n ($mode)"
		done
		same_bytes "$name/lz.img$n/1.ppm" "$name/plain.img$n/1.ppm" \
		    "$name: page $n, -lz against plain"
	done
}

# check_restarted NAME DOC PAGE LABEL: DOC's labels start again after
# PAGE, whose label is LABEL, so that no page line after it is taken as a
# page: it holds the rest of the document, while every later file holds
# the preamble alone.  Rendered in page order, the files of each split
# must give every page of the whole document once, in order, and skiv
# must say which page took the rest, and why.
check_restarted() {
	local name=$1 doc=$2 page=$3 label=$4 pages n mode file images

	mkdir "$name" "$name/whole"
	render "$doc" "$name/whole/%d.ppm" ||
		{ fail "$name: ghostscript cannot render the document"; return; }
	pages=$(ls "$name/whole" | wc -l)
	printf -- '-%s: %s: no page line after page %d of %d was taken as a page (each has a label below page %d'"'"'s label %d, or was passed over): page %d holds the rest of the document\n' \
	    "$SKIV" "$doc" "$page" "$pages" "$page" "$label" "$page" \
	    > "$name/err.want"
	for mode in plain lz; do
		mkdir "$name/$mode" "$name/$mode.img"
		"$SKIV" $([ $mode = lz ] && echo -lz) -p "$name/$mode/p" \
		    "$doc" 2> "$name/$mode.err" || fail "$name: $mode split failed"
		same_bytes "$name/$mode.err" "$name/err.want" \
		    "$name: $mode standard error"
		for n in $(seq 1 "$pages"); do
			file=$name/$mode/p$(printf %02d "$n").ps
			render "$file" "$name/$mode.img/$(printf %03d "$n")-%03d.ppm" ||
				fail "$name: ghostscript rejects $file"
		done
		images=($(ls "$name/$mode.img"))
		[ "${#images[@]}" = "$pages" ] ||
			fail "$name: $mode files render ${#images[@]} of $pages pages"
		for n in $(seq 1 "$pages"); do
			[ -n "${images[n-1]:-}" ] || break
			same_bytes "$name/$mode.img/${images[n-1]}" \
			    "$name/whole/$n.ppm" "$name: page $n ($mode)"
		done
		[ "${images[page-1]:-}" = "$(printf %03d "$page")-001.ppm" ] ||
			fail "$name: page $page's file does not begin page $page"
	done
}

groff -ms -Tps "$SAMPLE" > groff.ps || fail "groff -Tps failed"
check_document groff groff.ps

enscript -q -L 60 -p enscript.ps "$SAMPLE" || fail "enscript failed"
check_document enscript enscript.ps

groff -ms -Tpdf "$SAMPLE" > guide.pdf && pdftops guide.pdf pdftops.ps ||
	fail "groff -Tpdf or pdftops failed"
check_document pdftops pdftops.ps

# The guide with an appendix of two pages numbered from 1 again, fewer
# than the guide's own, so that no label of the appendix reaches the
# guide's last: that page holds the rest.
{ cat "$SAMPLE"
  printf '.pn 1\n.bp\n.SH\nAppendix\n.LP\nAppendix, page 1.\n.bp\n'
  printf '.LP\nAppendix, page 2.\n'
} > appendix.ms
groff -ms -Tps appendix.ms > appendix.ps || fail "groff -Tps failed"
guide_pages=$(ls groff/whole | wc -l)
[ "$(grep -a '^%%Page: ' appendix.ps | cut -d' ' -f2 | tr '\n' ' ')" = \
    "$(seq -s ' ' 1 "$guide_pages") 1 2 " ] ||
	fail "appendix: its page labels do not start again at 1"
check_restarted appendix appendix.ps "$guide_pages" "$guide_pages"

finish
