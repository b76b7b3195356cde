#!/bin/sh
# Without a usable display setup says why on standard error, adds that it
# is not a Tk application, shows nothing and exits with status 1.
# usage: no-display.sh setup kits
. "$(dirname "$0")/common.sh"

kit=$(make_kit plain)
cd "$kit" || fail "cd $kit"

# A display number that no server on this machine answers.
n=190
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
	n=$((n + 1))
done

# Each case: the DISPLAY setting (empty: unset), then the expected reason.
while IFS='|' read -r display reason; do
	if [ -z "$display" ]; then
		env -u DISPLAY timeout "$RUN_LIMIT" "$SETUP" >out 2>err
	else
		env DISPLAY="$display" timeout "$RUN_LIMIT" "$SETUP" >out 2>err
	fi
	status=$?
	[ $status -eq 1 ] || fail "DISPLAY '$display': exit status $status, not 1"
	printf 'Tk_Init failed: %s\nthis isn'"'"'t a Tk application\n' "$reason" >expected
	cmp -s expected err || {
		echo "--- expected:" >&2; cat expected >&2
		echo "--- got:" >&2; cat err >&2
		fail "DISPLAY '$display': wrong standard error"
	}
	[ -s out ] && fail "DISPLAY '$display': unexpected standard output"
done <<CASES
|no display name and no \$DISPLAY environment variable
:$n|couldn't connect to display ":$n"
CASES
rm -rf "$kit"
echo ok
