#!/bin/bash
# A full disk: skiv writes into a tmpfs of 64 KiB, mounted in a mount
# namespace of the test's own, until a page file no longer fits.  That
# file must be reported by name with status 3 and removed; the files of
# the pages before it stay complete.  Needs the right to mount (root);
# skipped otherwise.
#
# usage: skiv_full_disk.sh SKIV

. "$(dirname "$0")/skiv_lib.sh"

for mode in plain lz; do
	mkdir "$mode" && cd "$mode" || exit 1
	make_hex_doc 20000 20000 20000 20000 20000 20000
	mkdir small result
	opt=; [ "$mode" = lz ] && opt=-lz
	# shellcheck disable=SC2016
	unshare -m --propagation private sh -c '
		mount -t tmpfs -o size=64k skiv-test small || exit 77
		"$0" $1 -p small/p doc.ps 2>err
		echo $? > status
		cp -a small/. result/' "$SKIV" "$opt"
	if [ $? = 77 ] || [ ! -f status ]; then
		echo "cannot mount a tmpfs here: skipped"
		exit 77
	fi

	pattern="^-$SKIV: cannot write small/p([0-9]+)\\.ps: No space left on device\$"
	if [[ "$(cat err)" =~ $pattern ]]; then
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
