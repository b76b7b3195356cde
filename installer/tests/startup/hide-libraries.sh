#!/bin/sh
# Runs a command in a mount namespace of its own in which each given
# directory is covered by an empty file system, so that the command finds
# no Tcl or Tk library on disk.  The rest of the machine is untouched.
# Needs root.
# usage: hide-libraries.sh directory... -- command [args...]
set -u
HIDDEN=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
	HIDDEN="$HIDDEN $1"
	shift
done
[ $# -gt 1 ] || { echo "usage: hide-libraries.sh directory... -- command..." >&2; exit 2; }
shift
export HIDDEN
exec unshare -m sh -c '
	for dir in $HIDDEN; do
		mount -t tmpfs none "$dir" || exit 2
	done
	exec "$@"' hide-libraries "$@"
