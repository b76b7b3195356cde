#!/bin/sh
# The file dialog of the carried library takes its icons from the files
# in $vesk_home/rsc when a dialog is built: not when the script is
# loaded, and not at all without vesk_home.  The dialog answers a real key
# press.  Run under an X server with a window manager.
# usage: file-dialog.sh setup kits
. "$(dirname "$0")/common.sh"

kit=$(make_kit filedialog)
(cd "$kit" && exec timeout "$RUN_LIMIT" "$SETUP" 2>err) &
setup=$!
dialog=$(wait_for_window "Setup files")
[ -n "$dialog" ] || { kill $setup; fail "no file dialog appeared"; }
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 ||
	xdotool windowfocus --sync "$dialog"
xdotool key Escape
wait $setup
status=$?
[ $status -eq 0 ] || fail "exit status $status"
[ -s "$kit/err" ] && { cat "$kit/err" >&2; fail "unexpected standard error"; }
[ -f "$kit/facts.out" ] || fail "the kit wrote no facts"

while IFS= read -r line; do
	expect_line "$kit/facts.out" "$line"
done <<EXPECTED
images at load: 0
without vesk_home: can't read "vesk_home": no such variable
dialog left behind: 0
icon path: $kit/home/rsc/folder.gif
updirImage: bitmap updir.xbm
folderImage: photo folder.gif
fileImage: photo textfile.gif
answer: {}
EXPECTED
rm -rf "$kit"
echo ok
