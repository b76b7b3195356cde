#!/bin/bash
# A full disk: skiv writes into a tmpfs of 64 KiB, mounted in a mount
# namespace of the test's own, until a page file no longer fits.  That
# file must be reported by name with status 3 and removed; the files of
# the pages before it stay complete.  With standard error a pipe whose
# reader has gone, the message is lost, but the file must still go and
# the status still be 3.  Needs the right to mount (root); skipped
# otherwise.
#
# usage: skiv_full_disk.sh SKIV

. "$(dirname "$0")/skiv_lib.sh"

for mode in plain lz closed-stderr; do
	mkdir "$mode" && cd "$mode" || exit 1
	make_hex_doc 20000 20000 20000 20000 20000 20000
	mkdir small result
	opt=; [ "$mode" = lz ] && opt=-lz
	# The write end of a pipe whose only reader is closed at once.
	mkfifo gone
	exec 3<>gone 4>gone 3<&-
	# shellcheck disable=SC2016
	unshare -m --propagation private sh -c '
		mount -t tmpfs -o size=64k skiv-test small || exit 77
		if [ "$2" = closed-stderr ]; then
			"$0" $1 -p small/p doc.ps 2>&4
		else
			"$0" $1 -p small/p doc.ps 2>err
		fi
		echo $? > status
		cp -a small/. result/' "$SKIV" "$opt" "$mode"
	if [ $? = 77 ] || [ ! -f status ]; then
		echo "cannot mount a tmpfs here: skipped"
		exit 77
	fi
	exec 4>&-

	pattern="^-$SKIV: cannot write small/p([0-9]+)\\.ps: No space left on device\$"
	if [ "$mode" = closed-stderr ]; then
		# The first page whose file is missing is the one that failed.
		full=1
		while [ -f "$(printf 'result/p%02d.ps' "$full")" ]; do
			full=$((full + 1))
		done
	elif [[ "$(cat err)" =~ $pattern ]]; then
		full=$((10#${BASH_REMATCH[1]}))
	else
		fail "$mode: standard error was '$(cat err)'"
		full=0
	fi
	[ "$(cat status)" = 3 ] || fail "$mode: status $(cat status), expected 3"
	[ "$full" -ge 2 ] || fail "$mode: not even page 1 was written"

	expected=
	for n in $(seq 1 $((full - 1))); do
		printf -v f 'p%02d.ps' "$n"
		expected="$expected$f "
		if [ "$mode" = lz ]; then
			check_lz_file "result/$f" "want/$f" "$mode: $f"
		else
			same_bytes "result/$f" "want/$f" "$mode: $f"
		fi
	done
	[ "$(ls result | tr '\n' ' ')" = "$expected" ] ||
		fail "$mode: files left on the full disk: $(ls result | tr '\n' ' ')"
	cd "$SCRATCH" || exit 1
done

finish
