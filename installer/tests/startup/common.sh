# common.sh -- helpers of the start-up tests; sourced, not run.
#
# The scripts that source it take the setup binary as their first
# argument and the directory of the test kits as their second.

set -u

SETUP=$1
KITS=$2
shift 2

# Ceiling for any single run of setup, in seconds.
RUN_LIMIT=20

fail() {
	echo "FAIL: $*" >&2
	exit 1
}

# make_kit name -- copies the test kit of that name into a fresh directory,
# so that what setup writes stays out of the source tree, and prints the
# directory.
make_kit() {
	dir=$(mktemp -d "${TMPDIR:-/tmp}/startup-$1.XXXXXX") || fail "mktemp"
	cp -R "$KITS/$1/." "$dir/" || fail "cannot copy kit $1"
	echo "$dir"
}

# wait_for_window title -- waits up to RUN_LIMIT seconds for a window of
# exactly that title to be mapped and prints its id.
wait_for_window() {
	timeout "$RUN_LIMIT" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

# expect_line file line -- fails unless the file has that exact line.
expect_line() {
	grep -Fxq -- "$2" "$1" || {
		echo "--- $1:" >&2
		cat "$1" >&2
		fail "expected the line: $2"
	}
}
