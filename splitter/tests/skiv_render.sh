#!/bin/bash
# Real documents from real producers, made at test time from the sample
# document's source: groff's PostScript, enscript's listing of the source
# and pdftops' conversion of groff's PDF.  Every page file that skiv
# writes, plain and with -lz, must render in ghostscript to the very image
# of that page of the whole document.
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

groff -ms -Tps "$SAMPLE" > groff.ps || fail "groff -Tps failed"
check_document groff groff.ps

enscript -q -L 60 -p enscript.ps "$SAMPLE" || fail "enscript failed"
check_document enscript enscript.ps

groff -ms -Tpdf "$SAMPLE" > guide.pdf && pdftops guide.pdf pdftops.ps ||
	fail "groff -Tpdf or pdftops failed"
check_document pdftops pdftops.ps

finish
