#!/bin/sh
# Starts setup in the facts kit, whose setup.ini writes what it finds once
# start-up is over, and checks those facts.  With setup arguments, the
# facts must also be exactly those of a run without them.  Run under an X
# server with a window manager.
# usage: facts.sh setup kits tk_library libraries_on_disk system_encoding
#	[setup arguments...]
. "$(dirname "$0")/common.sh"

tk_library=$1
on_disk=$2
encoding=$3
shift 3

# run_facts args... -- runs setup in a fresh copy of the kit and prints the
# path of the facts it wrote.
run_facts() {
	kit=$(make_kit facts)
	(cd "$kit" && timeout "$RUN_LIMIT" "$SETUP" "$@" 2>err)
	status=$?
	[ $status -eq 0 ] || fail "exit status $status"
	[ -s "$kit/err" ] && { cat "$kit/err" >&2; fail "unexpected standard error"; }
	[ -f "$kit/facts.out" ] || fail "the kit wrote no facts"
	echo "$kit/facts.out"
}

facts=$(run_facts "$@") || exit 1
while IFS= read -r line; do
	expect_line "$facts" "$line"
done <<EXPECTED
while the installer script runs: version 1.8.3, window iconic, logo 75x46
version 1.8.3
tk_library $tk_library
sourced yes
source is a procedure: 0
__source__ exists: 0
libraries on disk: $on_disk
application tk class Tk
system encoding $encoding
argv set: 0 0
new, delete commands: 0 0
bgerror dialog: 1
bgerror title: Application Error
bgerror text: Error: setup: probe [ok]
bgerror calls: 1
EXPECTED
grep -q '^window: Setup normal 1 ' "$facts" || {
	cat "$facts" >&2
	fail "the Setup window is not shown"
}

if [ $# -gt 0 ]; then
	plain=$(run_facts) || exit 1
	cmp -s "$plain" "$facts" || {
		diff "$plain" "$facts" >&2
		fail "the arguments $* changed what setup does"
	}
	rm -rf "$(dirname "$plain")"
fi
rm -rf "$(dirname "$facts")"
echo ok
