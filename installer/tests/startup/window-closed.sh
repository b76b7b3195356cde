#!/bin/sh
# The installer's top-level window, titled "Setup", appears and stays until
# the user closes it through the window manager; setup then exits with
# status 0.  That holds too when the installer script stopped early and
# start-up had to show the window itself.  Run under an X server with a
# window manager.
# usage: window-closed.sh setup kits kit [setup arguments...]
. "$(dirname "$0")/common.sh"

kit=$(make_kit "$1")
shift
cd "$kit" || fail "cd $kit"

"$SETUP" "$@" 2>err &
setup=$!

window=$(wait_for_window Setup)
[ -n "$window" ] || { kill $setup; fail "no window titled Setup appeared"; }

# It must not go away on its own.
sleep 1
kill -0 $setup 2>/dev/null || fail "setup ended before its window was closed"
xwininfo -id "$window" | grep -q 'Map State: IsViewable' ||
	fail "the Setup window is not viewable"

wmctrl -c Setup || fail "wmctrl could not close the window"
i=0
while kill -0 $setup 2>/dev/null; do
	i=$((i + 1))
	[ $i -le $((RUN_LIMIT * 10)) ] || { kill $setup; fail "setup did not end after its window was closed"; }
	sleep 0.1
done
wait $setup
status=$?
[ $status -eq 0 ] || fail "exit status $status after closing, not 0"
[ -s err ] && { cat err >&2; fail "unexpected standard error"; }
rm -rf "$kit"
echo ok
