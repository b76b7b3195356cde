#!/bin/sh
# tk_messageBox works after start-up: its dialog appears and its buttons
# answer real key presses.  Run under an X server with a window manager.
# usage: message-box.sh setup kits
. "$(dirname "$0")/common.sh"

# Each case: type, default button, the keys pressed, the expected answer.
while IFS='|' read -r type default keys answer; do
	kit=$(make_kit msgbox)
	(
		cd "$kit" || exit 1
		PROBE_TYPE=$type PROBE_DEFAULT=$default \
			exec timeout "$RUN_LIMIT" "$SETUP" 2>err
	) &
	setup=$!
	box=$(wait_for_window "Setup probe")
	[ -n "$box" ] || { kill $setup; fail "$type: no message box appeared"; }
	xdotool windowactivate --sync "$box" >/dev/null 2>&1 ||
		xdotool windowfocus --sync "$box"
	# shellcheck disable=SC2086
	xdotool key --delay 100 $keys
	wait $setup
	status=$?
	[ $status -eq 0 ] || fail "$type, keys $keys: exit status $status"
	[ -s "$kit/err" ] && { cat "$kit/err" >&2; fail "$type: unexpected standard error"; }
	got=$(cat "$kit/answer.out" 2>/dev/null)
	[ "$got" = "$answer" ] ||
		fail "$type, default $default, keys $keys: answer '$got', not '$answer'"
	rm -rf "$kit"
done <<CASES
yesno|no|Return|no
yesno|yes|Tab Return|no
okcancel|ok|Escape|cancel
CASES
echo ok
