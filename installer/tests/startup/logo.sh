#!/bin/sh
# The bitmap logo that setup registers shows, pixel for pixel, the
# picture of logo.xbm.  Run under an X server.
# usage: logo.sh setup kits logo.xbm
. "$(dirname "$0")/common.sh"
xbm=$1

kit=$(make_kit logo)
(cd "$kit" && exec timeout "$RUN_LIMIT" "$SETUP" 2>err) &
setup=$!
i=0
while [ ! -s "$kit/logo.id" ]; do
	i=$((i + 1))
	[ $i -le $((RUN_LIMIT * 10)) ] || { kill $setup; fail "the logo was not shown"; }
	sleep 0.1
done
import -window "$(cat "$kit/logo.id")" "$kit/shown.png" || fail "cannot photograph the logo"
kill $setup
convert "$xbm" "$kit/drawn.png" || fail "cannot read $xbm"
size=$(identify -format '%wx%h' "$kit/shown.png")
[ "$size" = 75x46 ] || fail "the logo is shown at $size, not 75x46"
differ=$(compare -metric AE "$kit/drawn.png" "$kit/shown.png" null: 2>&1)
[ "$differ" = 0 ] || fail "$differ pixels of the shown logo differ from $xbm"
rm -rf "$kit"
echo ok
