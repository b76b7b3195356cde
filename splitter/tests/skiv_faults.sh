#!/bin/bash
# How skiv fails: an output that cannot be written whole (a file-size
# limit), an input that changes under it so that a block cannot be read
# whole (while a change of its links or mode alone is no change), a page
# too large for the memory left, an interrupt, a request to terminate or
# a hang-up in mid-page and at many moments of a run of tiny pages (while
# files are created and closed, and between pages), output names too
# long for their area, a page count whose records cannot be allocated
# and an input of 2 GiB.  Each
# must be reported with its cause and a non-zero status (a signal must
# end skiv as that signal); no incomplete file may stay behind, while
# files of earlier pages stay complete.
#
# usage: skiv_faults.sh SKIV

. "$(dirname "$0")/skiv_lib.sh"

# expect NAME STATUS STDERR-FILE: compares the status of the last run and
# its standard error, in err, with what was expected.
expect() {
	[ "$status" = "$2" ] || fail "$1: status $status, expected $2"
	same_bytes err "$3" "$1: standard error"
}

# expect_files NAME MODE FILE...: the directory must hold exactly doc.ps,
# want/ and the FILEs, each of them a complete page file.
expect_files() {
	local name=$1 mode=$2 f
	shift 2
	[ "$(ls | grep -v -e '^doc\.ps$' -e '^want$' -e '^err' | sort)" = \
	    "$(printf '%s\n' "$@" | sed '/^$/d' | sort)" ] ||
		fail "$name: files left: $(ls | tr '\n' ' ')"
	for f in "$@"; do
		[ -f "$f" ] || continue
		if [ "$mode" = lz ]; then
			check_lz_file "$f" "want/$f" "$name"
		else
			same_bytes "$f" "want/$f" "$name"
		fi
	done
}

# A file-size limit of 16 KiB: page 1 fits, page 2 does not.  The limit's
# signal must not kill skiv in mid-page; the write fails instead.
for mode in plain lz; do
	mkdir "limit-$mode" && cd "limit-$mode" || exit 1
	make_hex_doc 2000 40000 2000
	opt=; [ "$mode" = lz ] && opt=-lz
	(ulimit -f 16; exec "$SKIV" $opt doc.ps) 2>err
	status=$?
	printf -- '-%s: cannot write p02.ps: File too large\n' "$SKIV" > err.want
	expect "limit-$mode" 3 err.want
	expect_files "limit-$mode" "$mode" p01.ps
	cd "$SCRATCH" || exit 1
done

# Changes made while skiv waits, after page 1, to write page 1's verbose
# line on a full pipe.  The pipe is filled so that the summary line still
# fits and the page line does not.
blocked_on_stderr() {
	local call
	read -r call _ < "/proc/$1/syscall" 2>/dev/null || return 1
	case $call in
	1|64)	read -r _ call _ < "/proc/$1/syscall" && [ "$call" = 0x2 ] ;;
	*)	return 1 ;;
	esac
}

# after_page_1 NAME COMMAND: in a new directory NAME, splits a document
# of three pages with -v, runs COMMAND once page 1 is written, and leaves
# skiv's status in status and its standard error in err.
after_page_1() {
	local name=$1 command=$2 pid filler
	mkdir "$name" && cd "$name" || exit 1
	make_hex_doc 3000 3000 3000
	summary="doc.ps: 3 pages, 49 byte preamble"
	filler=$((65536 - ${#summary} - 1))
	mkfifo pipe
	exec 3<>pipe
	head -c $filler /dev/zero >&3
	"$SKIV" -v doc.ps 2>&3 3>&- &
	pid=$!
	for _ in $(seq 1 500); do
		blocked_on_stderr $pid && break
		sleep 0.01
	done
	if blocked_on_stderr $pid && [ -f p01.ps ] && [ ! -f p02.ps ]; then
		eval "$command"
		dd bs=65536 count=1 <&3 2>/dev/null > drained
		wait $pid
		status=$?
		dd iflag=nonblock bs=65536 count=1 <&3 2>/dev/null >> drained
		tail -c +$((filler + 1)) drained > err
	else
		kill $pid 2>/dev/null
		fail "$name: skiv did not stop on its verbose line after page 1"
		status=-1
		: > err
	fi
	exec 3>&-
	rm -f pipe drained
	printf '%s\n  page  1 -> "p01.ps" (%d bytes)\n' "$summary" \
	    "$(stat -c %s want/p01.ps)" > err.want
}

# The input shrinks below its preamble, or only its time changes: page
# 2's file cannot get its preamble and is removed, page 1's stays.
after_page_1 shrink 'truncate -s 20 doc.ps'
printf -- '-%s: doc.ps changed while it was being read\n' "$SKIV" >> err.want
expect shrink 1 err.want
expect_files shrink plain p01.ps
cd "$SCRATCH" || exit 1

after_page_1 touched 'touch -d 2001-02-03 doc.ps'
printf -- '-%s: doc.ps changed while it was being read\n' "$SKIV" >> err.want
expect touched 1 err.want
expect_files touched plain p01.ps
cd "$SCRATCH" || exit 1

# A new link to the input and a new mode change only its change time:
# the pages are still the same, and the run goes on to the end.
after_page_1 relinked 'ln doc.ps linked.ps; chmod 400 doc.ps'
for n in 2 3; do
	printf '  page  %d -> "p0%d.ps" (%d bytes)\n' $n $n \
	    "$(stat -c %s want/p0$n.ps)" >> err.want
done
rm -f linked.ps
expect relinked 0 err.want
expect_files relinked plain p01.ps p02.ps p03.ps
cd "$SCRATCH" || exit 1

# A file appears at page 2's name after the overwrite check: it is not
# written through, and its creation fails like any other.
after_page_1 appeared 'echo planted > p02.ps'
echo 'p02.ps: File exists' >> err.want
expect appeared 3 err.want
[ "$(cat p02.ps)" = planted ] || fail "appeared: p02.ps was written"
rm -f p02.ps
expect_files appeared plain p01.ps
cd "$SCRATCH" || exit 1

# A last page of 400 MB, a sparse hole, under a limit of 200 MB: page 1
# is written, page 2 gets no memory and its file is removed.
mkdir memory && cd memory || exit 1
printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 2' '%%Page: 1 1' 'a' \
    '%%Page: 2 2' 'b' > doc.ps
second=$(grep -b -o '^%%Page: 2' doc.ps | cut -d: -f1)
truncate -s 400M doc.ps
(ulimit -v 200000; exec "$SKIV" doc.ps) 2>err
status=$?
printf -- '-%s: doc.ps: no memory for the %d bytes of page 2\n' "$SKIV" \
    $((400 * 1024 * 1024 - second)) > err.want
expect no-memory-for-page 1 err.want
printf '%s\n' '%!PS-' 'a' > want
same_bytes p01.ps want "no-memory-for-page: page 1"
[ "$(ls)" = "$(printf '%s\n' doc.ps err err.want p01.ps want)" ] ||
	fail "no-memory-for-page: files left: $(ls | tr '\n' ' ')"
cd "$SCRATCH" || exit 1

# A signal while skiv -lz writes a page of 16 MB, once that file holds
# 100 KB: the file is removed, page 1's stays whole, and skiv ends by
# the signal.  SIGINT, which a shell's background job ignores, is set to
# its default first; a signal ignored from the start stays ignored, as
# under nohup, and the run goes on to the end.
mkdir signals && cd signals || exit 1
make_hex_doc 2000 16000000 2000
for row in TERM:default INT:default HUP:default HUP:ignore; do
	sig=${row%:*} how=${row#*:}
	name="SIG$sig-$how"
	mkdir "$name" && cd "$name" || exit 1
	ln -s ../doc.ps ../want .
	env --"$how"-signal="$sig" "$SKIV" -lz doc.ps 2>err &
	pid=$!
	for _ in $(seq 1 1000); do
		[ "$(stat -c %s p02.ps 2>/dev/null || echo 0)" -ge 102400 ] &&
			break
		sleep 0.01
	done
	if [ -f p03.ps ] || [ "$(stat -c %s p02.ps 2>/dev/null || echo 0)" \
	    -lt 102400 ]; then
		fail "$name: skiv was not caught in mid-page"
	fi
	kill -s "$sig" $pid
	wait $pid
	status=$?
	: > err.want
	if [ "$how" = ignore ]; then
		expect "$name" 0 err.want
		expect_files "$name" lz p01.ps p02.ps p03.ps
	else
		expect "$name" $((128 + $(kill -l "$sig"))) err.want
		expect_files "$name" lz p01.ps
	fi
	cd .. || exit 1
done
cd "$SCRATCH" || exit 1

# Signals at many moments of runs over 1,000 tiny pages, so that they
# land while page files are created and closed, not only in mid-page.  In
# each round three runs write side by side, one for each signal, and are
# stopped at a random moment; three more are stopped between two pages,
# where page 999, which finds no page line after it, is reported on a
# full pipe.  At the stop the page files present are counted and whether
# the last of them is open is noted; the run's signal is sent before it
# goes on.  The K files that a run leaves must be p01.ps to pK.ps, each
# identical to an uninterrupted run's; they must be all those present at
# the stop, less the one open then at most.  Forks are few, so that the
# rounds take a few seconds.
mkdir tiny && cd tiny || exit 1
{
	printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 1000' '/x 1 def'
	for n in $(seq 1 999); do printf '%%%%Page: %d %d\n(%d)\n' $n $n $n; done
} > doc.ps
names=()
for n in $(seq 1 1000); do printf -v 'names[n]' 'p%02d.ps' $n; done
mkdir want
(cd want && "$SKIV" ../doc.ps 2>../want.err) ||
	fail "tiny pages: the uninterrupted run failed"
mapfile -t want_sums < <(cd want && md5sum -- "${names[@]}")
[ "${#want_sums[@]}" = 1000 ] || fail "tiny pages: the uninterrupted run is not whole"
printf -- '-%s: ../doc.ps: no page line after page 999 of 1000: page 999 holds the rest of the document\n' \
    "$SKIV" > err.want
same_bytes want.err err.want "tiny pages: the uninterrupted run's notice"
mkfifo never && exec 9<>never

declare -A pid signal status at_stop open
# start_run NAME SIGNAL STDERR: starts skiv on doc.ps in a new directory
# NAME, with its standard error to STDERR, for SIGNAL to end it.
start_run() {
	mkdir "$1" || exit 1
	signal[$1]=$2
	# A background job ignores SIGINT unless told otherwise.
	(trap - INT; cd "$1" && exec "$SKIV" ../doc.ps 2>"$3") &
	pid[$1]=$!
}

# count_page_files DIR: sets page_files to the number of page files in DIR.
count_page_files() {
	local -a files=("$1"/p*.ps)

	page_files=${#files[@]}
	[ -e "${files[0]}" ] || page_files=0
}

# stop_and_signal NAME...: stops the runs, notes for each the number of
# its page files and whether the last of them is open, sends each its
# signal, lets them go on and waits for their ends.
stop_and_signal() {
	local name state fd

	for name; do kill -s STOP "${pid[$name]}" 2>/dev/null; done
	for name; do
		state=
		until [ "$state" = T ] || [ "$state" = Z ]; do
			{ read -r _ _ state _ < "/proc/${pid[$name]}/stat"; } \
			    2>/dev/null || break
		done
		count_page_files "$name"
		at_stop[$name]=$page_files open[$name]=0
		for fd in "/proc/${pid[$name]}/fd/"*; do
			[ "$fd" -ef "$name/${names[page_files]:-none}" ] &&
				open[$name]=1
		done
	done
	for name; do
		kill -s "${signal[$name]}" "${pid[$name]}" 2>/dev/null
		kill -s CONT "${pid[$name]}" 2>/dev/null
	done
	for name; do
		wait "${pid[$name]}" 2>/dev/null
		status[$name]=$?
	done
}

# check_tiny_run NAME: judges the run NAME from its status, the files in
# its directory and its err, if any; tells what is wrong and returns 1.
check_tiny_run() {
	local name=$1 k problem=
	local -a sums=()

	count_page_files "$name"
	k=$page_files
	if [ "${status[$name]}" = 0 ]; then
		[ "$k" = 1000 ] || problem="$problem, status 0 with $k files"
	elif [ "${status[$name]}" != $((128 + number[${signal[$name]}])) ]; then
		problem="$problem, status ${status[$name]}"
	fi
	[ ! -s "$name/err" ] || cmp -s "$name/err" want.err ||
		problem="$problem, standard error '$(cat "$name/err")'"
	# With k files in all, p01.ps to pk.ps all there means no gap; a
	# name that is missing gives no sum.
	[ "$k" = 0 ] || mapfile -t sums < <(cd "$name" &&
	    md5sum -- "${names[@]:1:k}" 2>/dev/null)
	[ "${sums[*]}" = "${want_sums[*]:0:k}" ] ||
		problem="$problem, not p01.ps to p$k.ps as uninterrupted"
	if [ "$k" -gt "${at_stop[$name]}" ]; then
		problem="$problem, files made after the stop"
	elif [ "$k" -lt $((at_stop[$name] - open[$name])) ]; then
		problem="$problem, a file closed at the stop is gone"
	fi
	[ -z "$problem" ] && return 0
	echo "tiny pages, run $name, SIG${signal[$name]}: ${at_stop[$name]}" \
	    "files at the stop ($([ "${open[$name]}" = 1 ] && echo the last one ||
	    echo none) open), $k left${problem}" >&2
	return 1
}

signals=(INT TERM HUP)
declare -A number
for sig in "${signals[@]}"; do number[$sig]=$(kill -l "$sig"); done
rounds=10 bad_runs=0
for round in $(seq 1 $rounds); do
	# Each run is held at its first page files, so that the three go on
	# together and the moment counts from there.
	for sig in "${signals[@]}"; do
		start_run "$sig" "$sig" err
		until [ -e "$sig/p01.ps" ] || [ ! -e "/proc/${pid[$sig]}/stat" ]
		do :; done
		kill -s STOP "${pid[$sig]}" 2>/dev/null
	done
	for sig in "${signals[@]}"; do kill -s CONT "${pid[$sig]}" 2>/dev/null; done
	printf -v delay '0.%03d' $((RANDOM % 30))
	read -r -t "$delay" -u 9
	stop_and_signal "${signals[@]}"
	for sig in "${signals[@]}"; do
		check_tiny_run "$sig" || bad_runs=$((bad_runs + 1))
	done
	rm -rf "${signals[@]}"
done

# Between pages: the notice after page 999 waits on a full pipe.
mkfifo full && exec 3<>full
dd if=/dev/zero of=full bs=4096 count=64 oflag=nonblock 2>/dev/null
for sig in "${signals[@]}"; do
	start_run "notice-$sig" "$sig" ../full
	for _ in $(seq 1 500); do
		blocked_on_stderr "${pid[notice-$sig]}" && break
		read -r -t 0.01 -u 9
	done
	blocked_on_stderr "${pid[notice-$sig]}" ||
		fail "tiny pages: SIG$sig: skiv did not wait on its notice"
	stop_and_signal "notice-$sig"
	[ "${at_stop[notice-$sig]}" = 999 ] ||
		fail "tiny pages: SIG$sig: ${at_stop[notice-$sig]} files at the notice"
	check_tiny_run "notice-$sig" || bad_runs=$((bad_runs + 1))
done
exec 3>&- 9>&-
[ "$bad_runs" = 0 ] ||
	fail "tiny pages: $bad_runs of $((3 * rounds + 3)) signalled runs left wrong files"
cd "$SCRATCH" || exit 1

# Output names fill their 1024-byte area up to 1023 characters; a name
# one longer is refused before anything is made, and the longest name,
# the last page's, decides.
d=$(printf '%0200d' 0)
mkdir -p "names/$d/$d/$d/$d" && cd names || exit 1
make_hex_doc 100 100 100
long=$d/$d/$d/$d/$(printf '%0214d' 0)
"$SKIV" -p "$long" doc.ps 2>err
status=$?
: > err.want
expect name-of-1023 0 err.want
for n in 1 2 3; do
	same_bytes "$long"0$n.ps want/p0$n.ps "name of 1023 characters"
done
rm -f "$long"0?.ps
"$SKIV" -p "${long}x" doc.ps 2>err
status=$?
printf -- '-%s: prefix too long: output names are limited to 1023 bytes\n' \
    "$SKIV" > err.want
expect name-of-1024 1 err.want
[ -z "$(find "$d" -type f)" ] || fail "name-of-1024: files were made"
rm -rf want doc.ps
make_hex_doc $(seq 100 100 10100)
"$SKIV" -p "$long" doc.ps 2>err
status=$?
expect "page 101 of 1024" 1 err.want
[ -z "$(find "$d" -type f)" ] || fail "page 101 of 1024: files were made"
cd "$SCRATCH" || exit 1

# A declared page count whose records cannot be allocated, in a sparse
# file of 1 GB that could hold them, and an input of 2^31 bytes: refused
# with a clear message, nothing made.
mkdir refuse && cd refuse || exit 1
printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 100000000' '%%Page: 1 1' 'a' \
    '%%Page: 2 2' 'b' > huge.ps
truncate -s 1G huge.ps
(ulimit -v 500000; exec "$SKIV" huge.ps) 2>err
status=$?
printf -- '-%s: huge.ps declares more pages than memory can hold\n' \
    "$SKIV" > err.want
expect no-memory 1 err.want
printf '%s\n' '%!PS-Adobe-3.0' '%%Pages: 2' '%%Page: 1 1' 'a' \
    '%%Page: 2 2' 'b' > big.ps
truncate -s 2G big.ps
"$SKIV" big.ps 2>err
status=$?
printf -- '-%s: big.ps is too large (2 GiB or more)\n' "$SKIV" > err.want
expect too-large 1 err.want
rm -f big.ps
[ "$(ls)" = "$(printf '%s\n' err err.want huge.ps)" ] ||
	fail "refusals left files: $(ls | tr '\n' ' ')"
cd "$SCRATCH" || exit 1

finish
