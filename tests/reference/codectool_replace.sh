#!/usr/bin/env bash
# How codectool puts its files in place: every command that writes a file writes a new one
# beside it and renames it over the name only when it is whole, so a failed command leaves the
# file that was there byte-identical. Each writing command (decode, decode --all-frames, encode
# to every format, GIF's own indices and JPEG's size search among them, transform, comment set)
# is run against one table of cases:
# - a write that fails (natively a file size limit; a depth that PNG and TIFF refuse) leaves the
#   user's earlier output as it was, and through a symbolic link leaves the link's target so;
# - a write that succeeds through a symbolic link keeps the link a link and replaces its target;
#   natively the replaced file keeps its permission bits (Windows has none) and, run as root,
#   its owner;
# - an output name of 240 bytes (80 kanji) is taken, and under Windows a folder name of more than
#   250 characters too;
# - natively, an output that names the command's own open input (/proc/self/fd/N, /dev/fd/N,
#   /dev/stdout with standard output closed) is refused and the input stays as it was;
# - an existing output that its user may not write is refused and stays as it was: natively for
#   an ordinary user (root keeps root's rights), under Windows through the read-only attribute;
# - natively, a run stopped by SIGTERM, SIGINT, SIGHUP or SIGQUIT while it flushes its new file,
#   or by SIGXFSZ at a file size limit, deletes it, leaves the earlier output as it was and ends
#   by the signal (SIGXCPU at a processor time limit, once, further down);
# - a write that fails (a file size limit natively, a full disk where one can be mounted) names
#   the file in its error line;
# - natively, in a folder its user may write but not read (a drop box), one output goes in and the
#   frame files of --all-frames are refused;
# - under Windows, a name on a drive spelt in the device space (\\.\Z:\...) is a file, written
#   as under its plain name.
# Then the frame files of --all-frames: named after the output, and put in place all or none (a
# frame file that cannot be replaced, immutable, another user's, held open under Windows, or a
# rename refused halfway, leaves every file as it was); an undo that fails ends the run, which
# names every file it leaves under another name, also when a look at a file fails; two runs over
# the same names at once, paced or queued on the lock, go in one after the other, beside another
# program's save too (in place, made anew, moved onto the name), which the run neither deletes nor
# hides; the lock is that of the folder checked, and a run that waits for it says so; several
# files are never placed where a folder takes no lock, and a folder its user may not read is no
# error for one; under Windows no output's name is made before its rename; an interrupt under
# Windows; a pipe and a link to nothing under Windows; the folder flushed after the renames; a
# comment rewrite of a file changed meanwhile; and the arguments: an option a command does not
# know, or a flag given a value, is a usage error that changes nothing, -- ends the options, and
# the usage lists every option. A failure line ends with what the failed case's run said on
# stderr.
# usage: codectool_replace.sh CODECTOOL BUILD_DIR   (PX_EMULATOR runs a Windows codectool;
# PX_REPLACE_HELPER then names the program that holds a file open, serves a pipe, or holds or
# squats a folder's lock)
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'umount "$work/full" 2>/dev/null || true; chattr -R -ia "$work" 2>/dev/null || true; chmod -R u+w "$work"; rm -rf "$work"' EXIT
# A run ended by SIGQUIT or SIGXFSZ leaves no core file among the checked ones.
ulimit -c 0
. "$here/codectool_common.bash"
# Each case's run leaves what it said on stderr here, and a failure line ends with it.
err=$work/stderr
: >"$err"
problem() {
  local said=
  [ -s "$err" ] && said=" [stderr: $(head -c 3000 "$err" | tr '\n' '|')]"
  echo "FAIL: $*$said"
  failures=$((failures + 1))
}
native=true
[ -z "${PX_EMULATOR:-}" ] || native=false
# Run as root, the checks of what a user may not write or replace run as an ordinary user and
# another one; run as an ordinary user, they run as that user, and those that need another user's
# file are left out.
root=false
[ "$(id -u)" = 0 ] && root=true
user=4321
other_user=4322
as_user=(setpriv --reuid "$user" --regid "$user" --clear-groups)
# The ordinary user reaches the tool and the work folder only when no folder above them is
# closed to others; where one is, the checks that need the user are left out, and say so.
chmod 711 "$work"
can_be_user=false
if $native && $root && "${as_user[@]}" test -x "$tool" -a -x "$work"; then can_be_user=true; fi
$native && $root && ! $can_be_user && echo "note: the tool is out of an ordinary user's reach: no checks as one"
# strace's own tracing keeps LeakSanitizer from running at the traced program's end.
traced=(env "ASAN_OPTIONS=detect_leaks=0:exitcode=86" strace -f -o /dev/null)

src=$work/src
mkdir "$src"
# Noise, so that every output is far larger than the size limit below.
/usr/bin/convert -size 160x120 xc: +noise Random -type TrueColor BMP3:"$src/in.bmp"
cjpeg -quality 90 "$src/in.bmp" >"$src/in.jpg"
/usr/bin/convert "$src/in.bmp" "$src/in.png"
/usr/bin/convert -size 160x120 xc:red -delay 5 \( -size 160x120 xc: +noise Random \) -loop 0 "$src/in.gif"
/usr/bin/convert "$src/in.bmp" -colors 200 -type palette -compress none BMP3:"$src/in8.bmp"
# A three-frame animation: frames 1 and 2 lie beside the output.
/usr/bin/convert -size 20x10 xc:red -delay 5 \( -size 20x10 xc:blue \) \( -size 20x10 xc:green \) -loop 0 \
  "$work/three.gif"
# What a user had under the output's name before: a file that no command writes.
head -c 30000 /dev/urandom >"$src/earlier"

# The writing commands: NAME INPUT ARGS..., the output following -o at the end of the line.
commands=(
  "decode in.jpg decode"
  "frames in.gif decode --all-frames"
  "bmp in.png encode --format bmp"
  "png in.bmp encode --format png"
  "jpeg in.bmp encode --format jpeg"
  "jpeg-limit in.bmp encode --format jpeg --limit 20"
  "gif in.bmp encode --format gif"
  "gif-indexed in8.bmp encode --format gif --indexed"
  "tiff in.bmp encode --format tiff"
  "transform in.jpg transform --op rot90"
  "comment in.jpg comment"
)

# run NAME OUT [LIMIT [signal]]: the command NAME onto OUT (comment set rewrites OUT itself),
# its stderr into $err,
# natively under a file size limit of LIMIT KB when one is given (SIGXFSZ ignored, so that the
# write fails, unless `signal` is given), or natively through the command words in the array
# `wrap` when it has any; prints its output, returns its status. An OUT that begins with a
# backslash is a Windows name, passed as it stands.
wrap=()
run() {
  local name=$1 out=$2 limit=${3:-} entry command input args
  for entry in "${commands[@]}"; do
    read -r command input args <<<"$entry"
    [ "$command" = "$name" ] && break
  done
  local argv out_name=$out
  # A name in the Windows device space is no path of this system's.
  [[ $out == \\* ]] || out_name=$(tool_path "$out")
  if [ "$name" = comment ]; then
    argv=(comment set "$out_name" "new words")
  else
    # shellcheck disable=SC2206
    argv=($args)
    argv=("${argv[0]}" "$(tool_path "$src/$input")" "${argv[@]:1}" -o "$out_name")
  fi
  if [ -n "$limit" ] && [ "${4:-}" = signal ]; then
    (ulimit -f "$limit"; exec "$tool" "${argv[@]}") 2>"$err"
  elif [ -n "$limit" ]; then
    (trap '' XFSZ; ulimit -f "$limit"; exec "$tool" "${argv[@]}") 2>"$err"
  elif [ ${#wrap[@]} != 0 ]; then
    "${wrap[@]}" "$tool" "${argv[@]}" 2>"$err"
  else
    codectool "${argv[@]}" 2>"$err"
  fi
}

# fresh NAME FILE: FILE as the user had it before the command: the earlier file, or for comment
# set a picture to rewrite.
fresh() {
  if [ "$1" = comment ]; then cp "$src/in.jpg" "$2"; else cp "$src/earlier" "$2"; fi
}

# readable FILE: the file holds a whole picture of any of our formats.
readable() {
  codectool decode "$(tool_path "$1")" -o "$(tool_path "$work/check.bmp")" >/dev/null 2>&1
}

# new_files DIR: the new files a run left in DIR, by the names codectool gives them.
new_files() {
  local mode= list
  # A drop box of the caller's own is opened to be listed for the while, and closed again.
  if [ ! -r "$1" ]; then
    mode=$(stat -c %a "$1")
    chmod u+r "$1"
  fi
  list=$(cd "$1" && find . -name '.codectool*') || list="the folder could not be listed"
  [ -z "$mode" ] || chmod "$mode" "$1"
  if [ -z "$list" ]; then echo 0; else wc -l <<<"$list"; fi
}

# protected NAME OUT: the file that NAME may not replace when writing OUT: the frame file of
# --all-frames, otherwise OUT itself.
protected() {
  if [ "$1" = frames ]; then echo "$2-1"; else echo "$2"; fi
}

# device_name PATH: PATH on drive Z: as Windows spells it in the device space, \\.\Z:\...
device_name() {
  local path=${1//\//\\}
  printf '\\\\.\\Z:%s' "$path"
}

# wrote_error NAME OUT SAID: SAID ends in the writers' error naming the file that NAME could not
# write onto OUT (the first frame file for --all-frames), as the command was given it. The
# comment rewrite reports every failure but its flush as error 5, the file not made.
wrote_error() {
  local name=$1 out=$2 said=$3 code=7
  [ "$name" = comment ] && code=5
  [[ $(tail -n 1 <<<"$said") == "error $code: "*"($(tool_path "$(protected "$name" "$out")") could not be written)" ]]
}

# lock_error DIR: the end of the error line of several files refused in the folder DIR, which
# takes no lock.
lock_error() {
  echo "($(tool_path "$1") cannot be locked against other runs placing files there: "
}

signals=(TERM INT HUP QUIT)

# A small file system that is full, for the writes that fail for want of room.
full=$work/full
full_disk=false
if $root && mkdir "$full" && mount -t tmpfs -o size=256k tmpfs "$full" 2>/dev/null; then
  full_disk=true
else
  echo "note: no small file system could be mounted here: the full-disk checks are left out"
fi

n=0
for line in "${commands[@]}"; do
  read -r name _ <<<"$line"
  n=$((n + 1))
  dir=$work/c$n
  mkdir "$dir"

  # A failed write over an earlier file, and through a link to one.
  if $native; then
    fresh "$name" "$dir/out"
    cp "$dir/out" "$dir/kept"
    status=0
    said=$(run "$name" "$dir/out" 4) || status=$?
    [ "$status" = 1 ] && wrote_error "$name" "$dir/out" "$said" ||
      problem "$name over a file size limit: status $status '$(tail -n 1 <<<"$said")'"
    cmp -s "$dir/out" "$dir/kept" || problem "$name on a full disk changed the earlier file"
    fresh "$name" "$dir/target"
    ln -s target "$dir/link"
    status=0
    said=$(run "$name" "$dir/link" 4) || status=$?
    [ "$status" = 1 ] && wrote_error "$name" "$dir/link" "$said" ||
      problem "$name through a link over a file size limit: status $status '$(tail -n 1 <<<"$said")'"
    cmp -s "$dir/target" "$dir/kept" || problem "$name through a link on a full disk cut its target short"
    [ -L "$dir/link" ] || problem "$name through a link on a full disk: the link is gone"
    left=$(cd "$dir" && ls -A | tr '\n' ' ')
    [ "$left" = "kept link out target " ] || problem "$name on a full disk left the folder with $left"
    rm -f "$dir"/*
    # The same limit with SIGXFSZ not ignored ends the run by the signal; its new file goes.
    fresh "$name" "$dir/out"
    cp "$dir/out" "$dir/kept"
    status=0
    { run "$name" "$dir/out" 4 signal >/dev/null || status=$?; } 2>/dev/null
    [ "$status" = 153 ] || problem "$name ended by SIGXFSZ at a file size limit: status $status"
    cmp -s "$dir/out" "$dir/kept" || problem "$name ended by SIGXFSZ changed the earlier output"
    [ "$(new_files "$dir")" = 0 ] || problem "$name ended by SIGXFSZ left its new file"
    rm -f "$dir"/*
  fi
  # A disk with no room left: the error names the file that could not be written.
  if $full_disk; then
    fresh "$name" "$full/out"
    cp "$full/out" "$dir/kept"
    head -c 1M /dev/zero >"$full/filler" 2>/dev/null || true
    status=0
    said=$(run "$name" "$full/out") || status=$?
    [ "$status" = 1 ] && wrote_error "$name" "$full/out" "$said" ||
      problem "$name on a full disk: status $status '$(tail -n 1 <<<"$said")'"
    cmp -s "$full/out" "$dir/kept" || problem "$name on a full disk changed the earlier file"
    [ "$(new_files "$full")" = 0 ] || problem "$name on a full disk left its new file"
    rm -rf "${full:?}"/* "$dir/kept"
  fi

  # A write that succeeds over a file of mode 0600, and through a link.
  fresh "$name" "$dir/plain"
  $native && chmod 600 "$dir/plain"
  status=0
  said=$(run "$name" "$dir/plain") || status=$?
  [ "$status" = 0 ] || problem "$name over an earlier file: status $status '$said'"
  readable "$dir/plain" || problem "$name over an earlier file: no picture there"
  if $native; then
    mode=$(stat -c %a "$dir/plain" 2>/dev/null || echo none)
    [ "$mode" = 600 ] || problem "$name over a file of mode 600: the file has mode $mode"
  fi
  # A caller that may give files away keeps the replaced file's owner too.
  if $native && $root; then
    fresh "$name" "$dir/owned"
    chown 4321:4322 "$dir/owned"
    run "$name" "$dir/owned" >/dev/null || problem "$name over a file of another owner: status $?"
    owner=$(stat -c %u:%g "$dir/owned" 2>/dev/null || echo none)
    [ "$owner" = 4321:4322 ] || problem "$name over a file of owner 4321:4322: the file has $owner"
  fi
  # Wine shows a Unix link as the file it leads to; the Windows build follows it all the same.
  fresh "$name" "$dir/target"
  ln -s target "$dir/link"
  status=0
  said=$(run "$name" "$dir/link") || status=$?
  [ "$status" = 0 ] || problem "$name through a link: status $status '$said'"
  [ -L "$dir/link" ] || problem "$name through a link: the link is no longer a link"
  readable "$dir/target" || problem "$name through a link: no picture at its target"
  rm -f "$dir"/*

  # A long name: 80 kanji, 240 bytes.
  long=$(printf '画%.0s' $(seq 80))
  fresh "$name" "$dir/$long"
  status=0
  said=$(run "$name" "$dir/$long") || status=$?
  [ "$status" = 0 ] || problem "$name onto a name of 240 bytes: status $status '$said'"
  readable "$dir/$long" || problem "$name onto a name of 240 bytes: no picture there"
  rm -f "$dir"/*
  if ! $native; then
    # A folder of 250 characters as Windows names it: a path limited to 260 characters leaves no
    # room in it for a name of fixed length made beside the file.
    room=$((250 - $(tool_path "$dir/" | wc -c) + 1))
    deep=$dir/$(printf 'f%.0s' $(seq $((room / 2))))/$(printf 'g%.0s' $(seq $((room - room / 2 - 1))))
    mkdir -p "$deep"
    fresh "$name" "$deep/x"
    status=0
    said=$(run "$name" "$deep/x") || status=$?
    [ "$status" = 0 ] || problem "$name in a folder of $(($(tool_path "$deep" | wc -c) - 1)) characters: status $status '$said'"
    readable "$deep/x" || problem "$name in a long folder: no picture there"
  fi

  # A write-protected output: refused before anything is made, and as it was.
  if ! $native || ! $root || $can_be_user; then
    mkdir "$dir/ro"
    fresh "$name" "$dir/ro/out"
    [ "$name" = frames ] && fresh "$name" "$dir/ro/out-1"
    ro=$(protected "$name" "$dir/ro/out")
    cp "$ro" "$dir/kept"
    # Under Wine a file without write permission carries the read-only attribute.
    chmod 444 "$ro"
    if $native && $root; then
      chown -R "$user:$user" "$dir/ro"
      wrap=("${as_user[@]}")
    fi
    status=0
    said=$(run "$name" "$dir/ro/out") || status=$?
    wrap=()
    [[ $status = 1 && $(tail -n 1 <<<"$said") == "error 5:"*"write-protected"* ]] ||
      problem "$name onto a write-protected file: status $status '$(tail -n 1 <<<"$said")'"
    cmp -s "$ro" "$dir/kept" || problem "$name replaced a write-protected file"
    [ "$(new_files "$dir/ro")" = 0 ] || problem "$name onto a write-protected file left a new file"
    rm -rf "$dir/ro" "$dir/kept"
  fi
  # A folder its user may write but not read (a drop box): one output goes in, the flush of its
  # folder, which cannot be opened, no error; the frame files of --all-frames, several files where
  # the folder takes no lock, are refused and the earlier output stays.
  if $native && { ! $root || $can_be_user; }; then
    mkdir "$dir/drop"
    fresh "$name" "$dir/drop/out"
    cp "$dir/drop/out" "$dir/kept"
    if $root; then
      chown -R "$user:$user" "$dir/drop"
      wrap=("${as_user[@]}")
    fi
    chmod 333 "$dir/drop"
    status=0
    said=$(run "$name" "$dir/drop/out") || status=$?
    wrap=()
    chmod 755 "$dir/drop"
    if [ "$name" = frames ]; then
      [[ $status = 1 && $(tail -n 1 <<<"$said") == "error 5:"*"$(lock_error "$dir/drop")"* ]] &&
        cmp -s "$dir/drop/out" "$dir/kept" ||
        problem "$name into a drop box: status $status '$(tail -n 1 <<<"$said")'"
    else
      [ "$status" = 0 ] && readable "$dir/drop/out" ||
        problem "$name into a drop box: status $status '$(tail -n 1 <<<"$said")'"
    fi
    [ "$(new_files "$dir/drop")" = 0 ] || problem "$name into a drop box left a new file"
    rm -rf "$dir/drop" "$dir/kept"
  fi
  # Root may write any file: a file of mode 444 is no refusal for root.
  if $native && $root; then
    fresh "$name" "$dir/out"
    [ "$name" = frames ] && fresh "$name" "$dir/out-1"
    chmod 444 "$(protected "$name" "$dir/out")"
    status=0
    said=$(run "$name" "$dir/out") || status=$?
    [ "$status" = 0 ] || problem "$name as root onto a file of mode 444: status $status '$said'"
    rm -f "$dir"/*
  fi

  # Interrupted while it flushes its new file (the second for --all-frames, once the first is
  # whole): the new files go, the earlier output stays, and the exit status tells the signal.
  if $native; then
    signal=${signals[$((n % 4))]}
    when=1
    [ "$name" = frames ] && when=2
    fresh "$name" "$dir/out"
    cp "$dir/out" "$dir/kept"
    wrap=("${traced[@]}" -e "inject=fsync:signal=$signal:when=$when")
    status=0
    # The shell would tell of the run's death by a signal.
    { run "$name" "$dir/out" >/dev/null || status=$?; } 2>/dev/null
    wrap=()
    [ "$status" = $((128 + $(kill -l "$signal"))) ] || problem "$name stopped by SIG$signal: status $status"
    cmp -s "$dir/out" "$dir/kept" || problem "$name stopped by SIG$signal changed the earlier output"
    [ "$(new_files "$dir")" = 0 ] || problem "$name stopped by SIG$signal left its new file"
    rm -f "$dir"/*
  fi

  if [ "$name" != comment ]; then
    # An output that is a link to nothing stays a link: natively its target is made; under
    # Windows, where a rename would replace the link by a plain file, it is refused.
    ln -s target "$dir/dangling"
    status=0
    said=$(run "$name" "$dir/dangling") || status=$?
    [ "$(readlink "$dir/dangling")" = target ] || problem "$name onto a link to nothing: it is no longer that link"
    if $native; then
      [ "$status" = 0 ] && readable "$dir/target" || problem "$name onto a link to nothing: status $status '$said'"
    else
      [[ $status = 1 && $(tail -n 1 <<<"$said") == "error 5:"* && ! -e $dir/target ]] ||
        problem "$name onto a link to nothing under Windows: status $status '$(tail -n 1 <<<"$said")'"
    fi
    rm -rf "$dir"/*
  fi
  if ! $native && [ "$name" != comment ]; then
    # A pipe's server of one instance gets what a file gets: the output is opened only to write.
    pipe="\\\\.\\pipe\\px-replace-$$-$n"
    mkfifo "$dir/serve-out"
    "$PX_EMULATOR" "$PX_REPLACE_HELPER" serve "$pipe" "$(tool_path "$dir/piped")" >"$dir/serve-out" &
    server=$!
    exec 8<"$dir/serve-out"
    read -r said <&8 || true
    [[ $said == serving* ]] || problem "the helper does not serve $pipe: '$said'"
    status=0
    run "$name" "$pipe" >/dev/null || status=$?
    read -r said <&8 || true
    exec 8<&-
    wait "$server" || problem "the pipe's server failed"
    run "$name" "$dir/file" >/dev/null || problem "$name onto a file: status $?"
    [[ $status = 0 ]] && cmp -s "$dir/piped" "$dir/file" ||
      problem "$name -o $pipe: status $status, the server said '$said'"
    rm -rf "$dir"/*
  fi

  if ! $native; then
    # A file on a drive spelt in the device space (\\.\Z:\...) is a file like any: made new, or
    # written beside an earlier file and renamed over it, byte for byte as under its plain name.
    fresh "$name" "$dir/plain"
    run "$name" "$dir/plain" >/dev/null || problem "$name onto a plain name: status $?"
    cases=(over)
    [ "$name" = comment ] || cases+=(new)
    for case in "${cases[@]}"; do
      [ "$case" = over ] && fresh "$name" "$dir/device-$case"
      status=0
      said=$(run "$name" "$(device_name "$dir/device-$case")") || status=$?
      [[ $status = 0 ]] && cmp -s "$dir/device-$case" "$dir/plain" ||
        problem "$name -o $(device_name "$dir/device-$case"): status $status '$(tail -n 1 <<<"$said")'"
      if [ "$name" = frames ]; then
        cmp -s "$dir/device-$case-1" "$dir/plain-1" ||
          problem "$name -o $(device_name "$dir/device-$case"): its frame file differs"
      fi
    done
    [ "$(new_files "$dir")" = 0 ] || problem "$name onto device-space names left a new file"
    rm -rf "$dir"/*
  fi

  # The command's own open input under a name that leads to it only once it is open.
  if $native && [ "$name" != comment ]; then
    read -r _ input _ <<<"$line"
    cp "$src/$input" "$work/kept-input"
    for fd_name in /proc/self/fd/{3..8} /dev/fd/{3..8}; do
      run "$name" "$fd_name" >/dev/null || true
      cmp -s "$src/$input" "$work/kept-input" || {
        problem "$name -o $fd_name changed its input"
        cp "$work/kept-input" "$src/$input"
      }
    done
    run "$name" /dev/stdout >&- || true
    cmp -s "$src/$input" "$work/kept-input" || {
      problem "$name -o /dev/stdout with standard output closed changed its input"
      cp "$work/kept-input" "$src/$input"
    }
  fi
done

# The PNG and TIFF writers refuse 48 bits from a 24-bit picture only once they write: the
# earlier file stays, under its name and through a link.
mkdir "$work/depth"
for format in png tiff; do
  cp "$src/earlier" "$work/depth/out.$format"
  status=0
  said=$(codectool encode "$(tool_path "$src/in.bmp")" -o "$(tool_path "$work/depth/out.$format")" \
    --format "$format" --bits 48 2>"$err") || status=$?
  [[ $status = 1 && $said == "error 7:"* ]] || problem "encode --format $format --bits 48: status $status '$said'"
  cmp -s "$work/depth/out.$format" "$src/earlier" || problem "encode --format $format --bits 48 changed the earlier file"
done
left=$(cd "$work/depth" && ls -A | tr '\n' ' ')
[ "$left" = "out.png out.tiff " ] || problem "the refused depths left $left"

# Frame files: named after the output's file name, never a folder's dot; every one of them and
# the output take their names only when all are whole, so a failed run leaves the user's files.
fr=$work/frames
mkdir -p "$fr/my.d" "$fr/my-1.d" "$fr/my-2.d"
echo "the user's own" >"$fr/my-1.d/anim"
echo "the user's own" >"$fr/my-2.d/anim"
cp "$fr/my-1.d/anim" "$fr/sibling-kept"
status=0
said=$(codectool decode "$(tool_path "$src/in.gif")" -o "$(tool_path "$fr/my.d/anim")" --all-frames 2>"$err") ||
  status=$?
[ "$status" = 0 ] || problem "--all-frames -o my.d/anim: status $status '$said'"
left=$(cd "$fr/my.d" && ls -A | tr '\n' ' ')
[ "$left" = "anim anim-1 " ] || problem "--all-frames -o my.d/anim made $left in my.d"
for d in my-1.d my-2.d; do
  [ "$(ls -A "$fr/$d")" = anim ] && cmp -s "$fr/$d/anim" "$fr/sibling-kept" ||
    problem "--all-frames -o my.d/anim touched $d"
done
status=0
said=$(cd "$fr" && codectool decode "$(tool_path "$src/in.gif")" -o ./frames --all-frames 2>"$err") || status=$?
[[ $status = 0 && -f $fr/frames && -f $fr/frames-1 ]] || problem "--all-frames -o ./frames: status $status '$said'"
# A frame file that cannot be one (a folder, a pipe) fails the run before anything is made;
# the user's out-1.bmp, and the file a link at out-1.bmp leads to, stay as they were.
kinds=("folder" "output-folder" "link")
$native && kinds+=("fifo")
for kind in "${kinds[@]}"; do
  d=$fr/$kind
  mkdir "$d"
  cp "$src/earlier" "$d/out.bmp"
  case $kind in
    folder) cp "$src/earlier" "$d/out-1.bmp" && mkdir "$d/out-2.bmp" ;;
    output-folder) cp "$src/earlier" "$d/out-1.bmp" && rm "$d/out.bmp" && mkdir "$d/out.bmp" ;;
    link) cp "$src/earlier" "$d/precious" && ln -s precious "$d/out-1.bmp" && mkdir "$d/out-2.bmp" ;;
    fifo) cp "$src/earlier" "$d/out-1.bmp" && mkfifo "$d/out-2.bmp" ;;
  esac
  before=$(cd "$d" && find . -type f -exec sha256sum {} + | sort)
  status=0
  said=$(timeout 120 "${PX_EMULATOR:-env}" "$tool" decode "$(tool_path "$work/three.gif")" \
    -o "$(tool_path "$d/out.bmp")" --all-frames 2>"$err" | tr -d '\r') || status=$?
  [[ $status = 1 && $(tail -n 1 <<<"$said") == "error 5:"* ]] ||
    problem "--all-frames beside a frame name that is $kind: status $status '$(tail -n 1 <<<"$said")'"
  after=$(cd "$d" && find . -type f -exec sha256sum {} + | sort)
  [ "$before" = "$after" ] || problem "--all-frames beside a frame name that is $kind changed the files there"
  [ "$(cd "$d" && find . -name '.codectool*' | wc -l)" = 0 ] || problem "--all-frames ($kind) left a new file"
done

# All or none: when one frame file cannot be replaced, the files the run had replaced before it
# get their earlier content back. setup_frames DIR: a user's earlier out.bmp, out-1.bmp and
# out-2.bmp in DIR.
setup_frames() {
  mkdir -p "$1"
  for f in out.bmp out-1.bmp out-2.bmp; do head -c 3000 /dev/urandom >"$1/$f"; done
}
# all_kept DIR WHAT NAME [COMMAND WORDS...]: --all-frames of the three-frame animation into DIR
# (run through the command words, natively, when given) fails with error 5 naming the file NAME,
# and leaves every file in DIR as it was and no new file.
all_kept() {
  local d=$1 what=$2 name=$3 before after status=0 said
  shift 3
  before=$(cd "$d" && sha256sum out.bmp out-1.bmp out-2.bmp)
  if [ $# != 0 ]; then
    said=$("$@" "$tool" decode "$work/three.gif" -o "$d/out.bmp" --all-frames 2>"$err") || status=$?
  else
    said=$(codectool decode "$(tool_path "$work/three.gif")" -o "$(tool_path "$d/out.bmp")" --all-frames \
      2>"$err") || status=$?
  fi
  [[ $status = 1 && $(tail -n 1 <<<"$said") == "error 5:"*"/$name "* ]] ||
    problem "--all-frames, $what: status $status '$(tail -n 1 <<<"$said")'"
  after=$(cd "$d" && sha256sum out.bmp out-1.bmp out-2.bmp 2>&1)
  [ "$before" = "$after" ] || problem "--all-frames, $what: the earlier files changed"
  [ "$(new_files "$d")" = 0 ] || problem "--all-frames, $what: a new file is left"
}
# hold_open FILE: under Windows, FILE open in another program without delete sharing, as a picture
# viewer shows it, until let_go FILE.
hold_open() {
  rm -f "$work/hold-in" "$work/hold-out"
  mkfifo "$work/hold-in" "$work/hold-out"
  "$PX_EMULATOR" "$PX_REPLACE_HELPER" hold "$(tool_path "$1")" <"$work/hold-in" >"$work/hold-out" &
  holder=$!
  exec 7>"$work/hold-in" 8<"$work/hold-out"
  read -r said <&8 || true
  [[ $said == held* ]] || problem "the helper did not hold $1: '$said'"
}
let_go() {
  exec 7>&- 8<&-
  wait "$holder" || problem "the helper that held $1 failed"
}
if $native; then
  if $root; then
    # An immutable frame file, and one that may only be appended to: the latter may be written,
    # but no rename replaces it.
    for attribute in i a; do
      d=$fr/attr-$attribute
      setup_frames "$d"
      if chattr "+$attribute" "$d/out-2.bmp" 2>/dev/null; then
        all_kept "$d" "out-2.bmp with attribute $attribute" out-2.bmp
        chattr "-$attribute" "$d/out-2.bmp"
      else
        echo "note: this file system takes no attribute $attribute: that check is left out"
      fi
    done
  fi
  if $can_be_user; then
    # A shared sticky folder: the user's own out.bmp and out-1.bmp, and another user's out-2.bmp
    # that anyone may write but only its owner replace.
    d=$fr/sticky
    setup_frames "$d"
    chmod 1777 "$d"
    chown "$user:$user" "$d/out.bmp" "$d/out-1.bmp"
    chown "$other_user:$other_user" "$d/out-2.bmp"
    chmod 666 "$d/out-2.bmp"
    all_kept "$d" "another user's out-2.bmp in a sticky folder" out-2.bmp "${as_user[@]}"
  fi
  # The system refuses the third swap; and where it has no swap, the second file renamed in.
  d=$fr/third-swap
  setup_frames "$d"
  all_kept "$d" "the third swap refused" out-2.bmp "${traced[@]}" -e inject=renameat2:error=EPERM:when=3
  d=$fr/set-aside
  setup_frames "$d"
  # Three files moved aside, then out.bmp renamed in: the fifth rename is that of out-1.bmp.
  all_kept "$d" "without swaps, the second rename in refused" out-1.bmp "${traced[@]}" \
    -e inject=renameat2:error=ENOSYS -e inject=rename:error=EIO:when=5
  # Without swaps a run that succeeds leaves the frames and nothing else.
  d=$fr/no-swap
  setup_frames "$d"
  status=0
  "${traced[@]}" -e inject=renameat2:error=ENOSYS "$tool" decode "$work/three.gif" -o "$d/out.bmp" --all-frames \
    >/dev/null 2>"$err" || status=$?
  left=$(cd "$d" && ls -A | tr '\n' ' ')
  [[ $status = 0 && $left = "out-1.bmp out-2.bmp out.bmp " ]] || problem "--all-frames without swaps: status $status, left $left"
  for f in out.bmp out-1.bmp out-2.bmp; do readable "$d/$f" || problem "--all-frames without swaps: no picture in $f"; done
elif [ -n "${PX_REPLACE_HELPER:-}" ]; then
  # out-2.bmp open in another program without delete sharing, as a picture viewer shows it.
  d=$fr/held
  setup_frames "$d"
  hold_open "$d/out-2.bmp"
  all_kept "$d" "out-2.bmp held open by another program" out-2.bmp
  let_go "$d/out-2.bmp"
else
  problem "no PX_REPLACE_HELPER to hold a file open"
fi
# When an undo step fails the run ends there: it tries no other route, fails, and names on stderr
# every file it leaves under a name other than the user's own, by a path that exists at its end.
if $native; then
  # The second swap finds the system without swaps, and the swap back of out.bmp fails as well:
  # the earlier out.bmp stays under the new file's name, and out.bmp holds the new frame.
  d=$fr/undo-swap
  setup_frames "$d"
  cp "$d/out.bmp" "$work/undo-kept"
  before=$(cd "$d" && sha256sum out-1.bmp out-2.bmp)
  status=0
  said=$("${traced[@]}" -e inject=renameat2:error=EINVAL:when=2..3 "$tool" decode "$work/three.gif" \
    -o "$d/out.bmp" --all-frames 2>"$work/undo.err") || status=$?
  [[ $status = 1 && $(tail -n 1 <<<"$said") == "error 5:"*"/out-1.bmp could not be replaced)" ]] ||
    problem "a swap back that fails: status $status '$(tail -n 1 <<<"$said")'"
  kept=$(sed -n 's/^codectool: the earlier .*\/out\.bmp could not be put back and is kept as //p' "$work/undo.err")
  [[ -n $kept && -f $kept ]] && cmp -s "$kept" "$work/undo-kept" ||
    problem "a swap back that fails: the earlier out.bmp is not where stderr says: $(cat "$work/undo.err")"
  grep -qx "codectool: $d/out.bmp holds the new file, which could not be taken back" "$work/undo.err" &&
    readable "$d/out.bmp" || problem "a swap back that fails: stderr does not tell of out.bmp: $(cat "$work/undo.err")"
  [ "$before" = "$(cd "$d" && sha256sum out-1.bmp out-2.bmp)" ] || problem "a swap back that fails changed out-1.bmp or out-2.bmp"
  [ "$(new_files "$d")" = 1 ] || problem "a swap back that fails left other new files: $(ls -A "$d" | tr '\n' ' ')"
  # out.bmp and out-1.bmp are new names: the rename in of out-1.bmp fails, then the rename back of
  # out.bmp and its delete too: the new out.bmp stays in a folder that had none, and stderr says so.
  d=$fr/undo-rename
  mkdir "$d"
  head -c 3000 /dev/urandom >"$d/out-2.bmp"
  cp "$d/out-2.bmp" "$work/undo-kept"
  status=0
  said=$("${traced[@]}" -e inject=renameat2:error=EIO:when=3..4 -e inject=unlink:error=EIO:when=1 "$tool" decode \
    "$work/three.gif" -o "$d/out.bmp" --all-frames 2>"$work/undo.err") || status=$?
  [[ $status = 1 && $(tail -n 1 <<<"$said") == "error 5:"*"/out-1.bmp could not be replaced)" ]] ||
    problem "a new file that cannot be taken back: status $status '$(tail -n 1 <<<"$said")'"
  grep -qx "codectool: the new file $d/out.bmp could not be removed" "$work/undo.err" && readable "$d/out.bmp" ||
    problem "a new file that cannot be taken back is not named: $(cat "$work/undo.err")"
  cmp -s "$d/out-2.bmp" "$work/undo-kept" || problem "a new file that cannot be taken back: out-2.bmp changed"
  left=$(cd "$d" && ls -A | tr '\n' ' ')
  [ "$left" = "out-2.bmp out.bmp " ] || problem "a new file that cannot be taken back: left $left"
  # An I/O error at any one look at a file (each newfstatat of a run in turn, on the route of the
  # swaps and on the one without them): the run ends in success or failure, and leaves no file
  # unnamed: each name holds the user's earlier file, or the new one (with the earlier file's
  # mode) after a success, or is named on stderr, and so is every new or earlier file it leaves
  # under a hidden name.
  /usr/bin/convert -size 20x10 xc:red -delay 5 \( -size 20x10 xc:blue \) \( -size 20x10 xc:green \) \
    \( -size 20x10 xc:white \) -loop 0 "$work/four.gif"
  four=(out.bmp out-1.bmp out-2.bmp out-3.bmp)
  mkdir "$work/four-ref"
  "$tool" decode "$work/four.gif" -o "$work/four-ref/out.bmp" --all-frames >/dev/null 2>"$err" ||
    problem "--all-frames of four.gif: status $?"
  d=$fr/look-failed
  for route in swaps aside; do
    routing=()
    [ "$route" = aside ] && routing=(-e inject=renameat2:error=ENOSYS)
    rm -rf "$d" "$work/look-kept"
    mkdir -p "$d" "$work/look-kept"
    for f in "${four[@]}"; do head -c 3000 /dev/urandom >"$d/$f"; done
    env ASAN_OPTIONS=detect_leaks=0:exitcode=86 strace -f -o "$work/looks.log" -e trace=openat,newfstatat \
      "${routing[@]}" "$tool" decode "$work/four.gif" -o "$d/out.bmp" --all-frames >/dev/null 2>"$err" ||
      problem "--all-frames ($route): status $?"
    # The looks of the program's own code, after those of the system's loader and libraries.
    looks=$(grep -c 'newfstatat(' "$work/looks.log" || true)
    first_look=$(awk -v input="\"$work/four.gif\"" 'index($0, input) { seen = 1 } /newfstatat\(/ { n++; if (seen) { print n; exit } }' \
      "$work/looks.log")
    [[ -n $first_look && $((looks - first_look)) -gt 10 ]] ||
      problem "--all-frames ($route) looked at files $first_look to $looks only"
    for k in $(seq "${first_look:-1}" "$looks"); do
      rm -rf "$d"
      mkdir "$d"
      for f in "${four[@]}"; do
        head -c 3000 /dev/urandom >"$d/$f"
        chmod 600 "$d/$f"
        cp "$d/$f" "$work/look-kept/$f"
      done
      status=0
      "${traced[@]}" "${routing[@]}" -e "inject=newfstatat:error=EIO:when=$k" "$tool" decode "$work/four.gif" \
        -o "$d/out.bmp" --all-frames >/dev/null 2>"$err" || status=$?
      what="an I/O error at look $k of $looks ($route)"
      [[ $status = 0 || $status = 1 ]] || problem "$what: status $status"
      for f in "${four[@]}"; do
        if cmp -s "$d/$f" "$work/four-ref/$f"; then
          [ "$status" = 0 ] || grep -qF "$d/$f" "$err" || problem "$what: $f holds the new file unnamed"
          [ "$(stat -c %a "$d/$f")" = 600 ] || problem "$what: the new $f has mode $(stat -c %a "$d/$f"), not the earlier file's"
        elif cmp -s "$d/$f" "$work/look-kept/$f"; then
          [ "$status" = 1 ] || problem "$what: the run succeeded, but $f holds the earlier file"
        else
          grep -qF "$d/$f" "$err" || problem "$what: $f holds neither file, unnamed"
        fi
      done
      for f in $(cd "$d" && ls -A | grep '^\.codectool' || true); do
        grep -qF "$d/$f" "$err" || problem "$what: $f is left unnamed"
      done
    done
  done
fi

# Two runs over the same names at once: each goes in whole or not at all, as if one ran after the
# other, so that every name holds the user's file or a whole output of a run that succeeded.
# changed FILE KEPT: waits (a minute at most) until FILE no longer holds what KEPT holds.
changed() {
  local tries=0
  while cmp -s "$1" "$2"; do
    tries=$((tries + 1))
    [ "$tries" -lt 6000 ] || return 1
    sleep 0.01
  done
}
# wait_for WHAT COMMAND...: waits (two minutes at most) until COMMAND succeeds; a problem that it
# never did WHAT otherwise.
wait_for() {
  local what=$1 tries=0
  shift
  until "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 12000 ]; then
      problem "it never came to pass that $what"
      return 0
    fi
    sleep 0.01
  done
}
# says FILE LINE: FILE has the line LINE, whichever way it ends its lines and separates folders.
says() {
  tr -d '\r' 2>/dev/null <"$1" | tr '\\' / | grep -qxF -- "${2//\\//}"
}
# waiting_line DIR: what a run that waits for another's lock on the folder DIR says.
waiting_line() {
  echo "codectool: waiting for another program placing files in $(tool_path "$1")"
}
# kept_earlier ERR NAME: the file that stderr ERR says the earlier NAME is kept as.
kept_earlier() {
  sed -n "s/^codectool: the earlier .*\/$2 could not be put back and is kept as //p" "$1"
}
if $native; then
  # slow_failure DIR PAUSE_US: --all-frames of the three frames into DIR, where the system refuses
  # the second swap after a pause of PAUSE_US: the run has swapped out.bmp and waits meanwhile.
  # The command words in the array `as` run it as another user when it has any; strace also takes
  # the words in the array `extra`.
  as=()
  extra=()
  slow_failure() {
    "${traced[@]}" "${extra[@]}" -e "inject=renameat2:error=EPERM:delay_enter=$2:when=2" "${as[@]}" "$tool" \
      decode "$work/three.gif" -o "$1/out.bmp" --all-frames
  }
  # swapped_failure DIR PAUSE_US [OUT]: the user's three files in DIR, and slow_failure on them
  # (its stdout to OUT or nowhere, its stderr to $err.1) in `first`, once it has swapped out.bmp.
  # Sets `before` to the sums of out-1.bmp and out-2.bmp; the earlier out.bmp is kept as pair-kept.
  swapped_failure() {
    setup_frames "$1"
    before=$(cd "$1" && sha256sum out-1.bmp out-2.bmp)
    cp "$1/out.bmp" "$work/pair-kept"
    slow_failure "$1" "$2" >"${3:-/dev/null}" 2>"$err.1" &
    first=$!
    changed "$1/out.bmp" "$work/pair-kept" || problem "the failing run in $1 never swapped out.bmp"
  }
  # wait_both: waits for the runs in `first` and `second`, sets `status` and `status2`, and gathers
  # their stderr, $err.1 and $err.2, in $err.
  wait_both() {
    status=0
    wait "$first" || status=$?
    status2=0
    wait "$second" || status2=$?
    cat "$err.1" "$err.2" >"$err"
  }
  # untouched DIR: out-1.bmp and out-2.bmp in DIR are as `before` says.
  untouched() {
    [ "$before" = "$(cd "$1" && sha256sum out-1.bmp out-2.bmp 2>&1)" ]
  }
  # waiters DIR N: at least N runs wait for the lock of the folder DIR, as the kernel lists them.
  waiters() {
    local inode count
    inode=$(stat -c %i "$1")
    count=$(grep -c -- "-> FLOCK .*:$inode " /proc/locks || true)
    [ "$count" -ge "$2" ]
  }
  # paused LOG N: the N-th call that strace logged in LOG is paused at its start (logged, with no
  # result yet), or at its end when it says DELAYED.
  paused() {
    local line
    line=$(sed -n "$2p" "$1" 2>/dev/null)
    [[ -n $line && ($line != *" = "* || $line == *"(DELAYED)"*) ]]
  }
  # The second run starts once the first has swapped out.bmp, and waits for the first's lock
  # (the kernel lists it as waiting) until the first has undone its swap; then it fails too.
  d=$fr/pair
  swapped_failure "$d" 10000000
  slow_failure "$d" 1000000 >/dev/null 2>"$err.2" &
  second=$!
  wait_for "the second of two failing runs waited for the first's lock" waiters "$d" 1
  wait_both
  [[ $status = 1 && $status2 = 1 ]] || problem "two failing runs at once: status $status and $status2"
  cmp -s "$d/out.bmp" "$work/pair-kept" && untouched "$d" || problem "two failing runs at once changed the user's files"
  [ "$(new_files "$d")" = 0 ] || problem "two failing runs at once left new files"
  # An encode into out.bmp that succeeds while a failing run waits between its swap and its undo.
  d=$fr/pair-encode
  swapped_failure "$d" 3000000
  status2=0
  "$tool" encode "$src/in.bmp" --format bmp -o "$d/out.bmp" >/dev/null 2>"$err" || status2=$?
  status=0
  wait "$first" || status=$?
  "$tool" encode "$src/in.bmp" --format bmp -o "$work/encoded.bmp" >/dev/null 2>&1
  [[ $status = 1 && $status2 = 0 ]] || problem "an encode inside a failing run: status $status and $status2"
  cmp -s "$d/out.bmp" "$work/encoded.bmp" || problem "an encode that succeeded inside a failing run lost its output"
  untouched "$d" || problem "an encode inside a failing run: the frames changed"
  [ "$(new_files "$d")" = 0 ] || problem "an encode inside a failing run: new files are left"
  # Another program saves its own out.bmp while a failing run waits between its swap and its
  # undo: moved onto the name, written in place (cp writes into the file that is there, the run's
  # own new file), or deleted and made anew (a new file may get the number of one deleted). The
  # failing run leaves that save at the name, and keeps the user's earlier out.bmp under the name
  # that stderr gives.
  echo "another program's" >"$work/saved"
  # save_kept WHAT: the failing run in `first` (its stdout in other.out), which could not replace
  # out-1.bmp, ended leaving another program's save at out.bmp, the user's earlier out.bmp where
  # stderr says, and the other files as they were.
  save_kept() {
    local status=0 kept
    wait "$first" || status=$?
    cp "$err.1" "$err"
    kept=$(kept_earlier "$err" out.bmp)
    [[ $status = 1 && $(tail -n 1 "$work/other.out") == "error 5:"*"/out-1.bmp could not be replaced)" ]] ||
      problem "$1: status $status '$(tail -n 1 "$work/other.out")'"
    cmp -s "$d/out.bmp" "$work/saved" || problem "$1: the save is not at its name"
    [[ -n $kept && -f $kept ]] && cmp -s "$kept" "$work/pair-kept" || problem "$1: the earlier out.bmp is not where stderr says"
    untouched "$d" || problem "$1: the frames changed"
    [ "$(new_files "$d")" = 1 ] || problem "$1: other new files are left"
  }
  for how in moved in-place anew; do
    d=$fr/other-$how
    swapped_failure "$d" 3000000 "$work/other.out"
    inode=$(stat -c %i "$d/out.bmp")
    case $how in
      moved) cp "$work/saved" "$d/saved-elsewhere" && mv "$d/saved-elsewhere" "$d/out.bmp" ;;
      in-place) cp "$work/saved" "$d/out.bmp" ;;
      anew) rm "$d/out.bmp" && cat "$work/saved" >"$d/out.bmp" ;;
    esac
    [[ $how != in-place || $(stat -c %i "$d/out.bmp") = "$inode" ]] || problem "cp made a new out.bmp"
    save_kept "a failing run beside another program's save ($how)"
  done
  # Another program moves its save onto out.bmp after the undo looked at the name and before it
  # swaps back (strace pauses the swap back, the third rename, once it has begun; out-1.bmp is
  # another user's in a shared sticky folder, which this user may write but not replace): what
  # the swap took from the name goes back there, and the user's earlier out.bmp is kept under the
  # name that stderr gives.
  if $can_be_user; then
    d=$fr/other-at-swap-back
    setup_frames "$d"
    chmod 1777 "$d"
    chown "$user:$user" "$d/out.bmp" "$d/out-2.bmp"
    chown "$other_user:$other_user" "$d/out-1.bmp"
    chmod 666 "$d/out-1.bmp"
    before=$(cd "$d" && sha256sum out-1.bmp out-2.bmp)
    cp "$d/out.bmp" "$work/pair-kept"
    rm -f "$work/swap-back.log"
    env ASAN_OPTIONS=detect_leaks=0:exitcode=86 strace -f -o "$work/swap-back.log" -e trace=renameat2 \
      -e inject=renameat2:delay_enter=3000000:when=3 "${as_user[@]}" "$tool" decode "$work/three.gif" \
      -o "$d/out.bmp" --all-frames >"$work/other.out" 2>"$err.1" &
    first=$!
    wait_for "the swap back of out.bmp began" paused "$work/swap-back.log" 3
    # The user's own save, which the user's run may move.
    cp "$work/saved" "$d/saved-elsewhere"
    chown "$user:$user" "$d/saved-elsewhere"
    mv "$d/saved-elsewhere" "$d/out.bmp"
    save_kept "a save moved onto out.bmp at the swap back"
    [[ $(sed -n 3p "$work/swap-back.log") == *"/out.bmp\", RENAME_EXCHANGE"* ]] ||
      problem "the third rename is no swap back of out.bmp: $(sed -n 3p "$work/swap-back.log")"
  fi
  # A run that waits for another's placing can still be interrupted: its new files go, and the
  # other run's undo puts the user's files back.
  d=$fr/wait-interrupted
  swapped_failure "$d" 8000000
  "$tool" decode "$work/three.gif" -o "$d/out.bmp" --all-frames >/dev/null 2>"$err.2" &
  second=$!
  # Blocked on the folder's lock: the kernel lists it as waiting.
  tries=0
  until grep -q "^[0-9]*: -> FLOCK *ADVISORY *WRITE *$second " /proc/locks; do
    tries=$((tries + 1))
    [ "$tries" -lt 6000 ] && kill -0 "$second" 2>/dev/null || break
    sleep 0.01
  done
  grep -q "^[0-9]*: -> FLOCK *ADVISORY *WRITE *$second " /proc/locks || problem "the second run never waited for the lock"
  kill -TERM "$second" 2>/dev/null || true
  status2=0
  wait "$second" 2>/dev/null || status2=$?
  status=0
  wait "$first" || status=$?
  cat "$err.1" "$err.2" >"$err"
  [[ $status = 1 && $status2 = 143 ]] || problem "a run interrupted while it waits: status $status and $status2"
  cmp -s "$d/out.bmp" "$work/pair-kept" && untouched "$d" || problem "a run interrupted while it waits: the user's files changed"
  [ "$(new_files "$d")" = 0 ] || problem "a run interrupted while it waits: new files are left"
  # A run that waits for the lock says so, naming the folder, after about a second: here the
  # caller itself holds the folder's flock, as `flock DIR codectool ...` would.
  d=$fr/waiting
  mkdir "$d"
  exec 9<"$d"
  flock -x 9
  # The run gets no copy of the descriptor that holds the lock: it would hold the lock for it.
  "$tool" encode "$src/in.bmp" --format bmp -o "$d/out.bmp" >/dev/null 2>"$err" 9<&- &
  running=$!
  wait_for "a run waiting for the lock said so" says "$err" "$(waiting_line "$d")"
  kill -0 "$running" 2>/dev/null || problem "a run waiting for the lock ended before the lock was let go"
  exec 9<&-
  status=0
  wait "$running" || status=$?
  [ "$status" = 0 ] && readable "$d/out.bmp" || problem "a run that waited for the lock: status $status"
  # Two runs that each place files in two folders, in the crossed order (out.bmp a link into the
  # other folder), each pausing once it holds its first lock: the locks are taken in one order,
  # so neither waits for the other for good.
  for side in 1 2; do
    setup_frames "$fr/cross-$side"
    rm "$fr/cross-$side/out.bmp"
  done
  head -c 3000 /dev/urandom >"$fr/cross-2/x.bmp"
  head -c 3000 /dev/urandom >"$fr/cross-1/y.bmp"
  ln -s ../cross-2/x.bmp "$fr/cross-1/out.bmp"
  ln -s ../cross-1/y.bmp "$fr/cross-2/out.bmp"
  for side in 1 2; do
    timeout 60 "${traced[@]}" -e inject=flock:delay_exit=2000000:when=1 "$tool" decode "$work/three.gif" \
      -o "$fr/cross-$side/out.bmp" --all-frames >/dev/null 2>"$err.$side" &
    if [ "$side" = 1 ]; then first=$!; else second=$!; fi
  done
  wait_both
  [[ $status = 0 && $status2 = 0 ]] || problem "two runs over two folders in crossed order: status $status and $status2"
  for f in cross-1/out-1.bmp cross-2/out-1.bmp cross-2/x.bmp cross-1/y.bmp; do
    readable "$fr/$f" || problem "two runs over two folders in crossed order: no picture in $f"
  done
  # A folder replaced by a link to the run's other output folder after the names were checked,
  # while the run writes its last file (strace pauses its flush): the run locks the folders it
  # checked or none, never waits for a lock of its own, and refuses the changed folder leaving
  # every file as it was, its new file in the moved folder deleted too.
  d=$fr/moved-folder
  mkdir -p "$d/a" "$d/b"
  for f in a/out.bmp a/out-2.bmp b/x.bmp; do head -c 3000 /dev/urandom >"$d/$f"; done
  ln -s ../b/x.bmp "$d/a/out-1.bmp"
  before=$(cd "$d" && sha256sum a/out.bmp a/out-2.bmp b/x.bmp)
  timeout 60 env ASAN_OPTIONS=detect_leaks=0:exitcode=86 strace -f -o "$work/moved.log" -e trace=fsync \
    -e inject=fsync:delay_exit=3000000:when=3 "$tool" decode "$work/three.gif" -o "$d/a/out.bmp" --all-frames \
    >"$work/moved.out" 2>"$err.1" &
  running=$!
  wait_for "the last frame file was flushed" paused "$work/moved.log" 3
  mv "$d/b" "$d/b.old"
  ln -s a "$d/b"
  status=0
  wait "$running" || status=$?
  cp "$err.1" "$err"
  [[ $status = 1 && $(tail -n 1 "$work/moved.out") == "error 5:"*"/a/out-1.bmp lies in a folder that was replaced"* ]] ||
    problem "a folder replaced while the run wrote: status $status '$(tail -n 1 "$work/moved.out")'"
  rm "$d/b"
  mv "$d/b.old" "$d/b"
  [ "$before" = "$(cd "$d" && sha256sum a/out.bmp a/out-2.bmp b/x.bmp)" ] || problem "a folder replaced while the run wrote: files changed"
  [[ $(new_files "$d/a") = 0 && $(new_files "$d/b") = 0 ]] || problem "a folder replaced while the run wrote: new files are left"
  # Where the folder's lock cannot be taken, one file goes in by its single rename; several files
  # are refused before any name changes, with an error that names the folder and why: where
  # flock answers ENOLCK, and (as an ordinary user) in a folder its user may write but not read,
  # a drop box, which is otherwise no error. Two failing runs, each pausing once it has swapped
  # out.bmp, would cross there.
  no_lock_cases=(enolck)
  { ! $root || $can_be_user; } && no_lock_cases+=(drop-box)
  for case in "${no_lock_cases[@]}"; do
    d=$fr/no-lock-$case
    setup_frames "$d"
    if [ "$case" = enolck ]; then
      as=()
      locking=(-e inject=flock:error=ENOLCK)
      why="its file system takes no lock"
    else
      as=()
      if $root; then
        chown -R "$user:$user" "$d"
        as=("${as_user[@]}")
      fi
      chmod 333 "$d"
      locking=()
      why="its user may not read it"
    fi
    status=0
    env ASAN_OPTIONS=detect_leaks=0:exitcode=86 strace -f -o "$work/no-lock.log" -e trace=flock,rename,renameat2 \
      "${locking[@]}" "${as[@]}" "$tool" encode "$src/in.bmp" --format bmp -o "$d/single.bmp" >"$work/no-lock.out" \
      2>"$err" || status=$?
    [ "$status" = 0 ] && readable "$d/single.bmp" ||
      problem "one file where the folder takes no lock ($case): status $status '$(tail -n 1 "$work/no-lock.out")'"
    [[ $case != enolck ]] || grep -q ' = -1 ENOLCK .*(INJECTED)' "$work/no-lock.log" ||
      problem "one file where the folder takes no lock: the lock was never asked for: $(tr '\n' '|' <"$work/no-lock.log")"
    rm -f "$d/single.bmp"
    before=$(cd "$d" && sha256sum out.bmp out-1.bmp out-2.bmp)
    status=0
    env ASAN_OPTIONS=detect_leaks=0:exitcode=86 strace -f -o "$work/no-lock.log" -e trace=flock,rename,renameat2 \
      "${locking[@]}" "${as[@]}" "$tool" decode "$work/three.gif" -o "$d/out.bmp" --all-frames \
      >"$work/no-lock.out" 2>"$err" || status=$?
    [[ $status = 1 && $(tail -n 1 "$work/no-lock.out") == "error 5:"*"$(lock_error "$d")$why;"* ]] ||
      problem "several files where the folder takes no lock ($case): status $status '$(tail -n 1 "$work/no-lock.out")'"
    ! grep -q 'rename' "$work/no-lock.log" || problem "several files where the folder takes no lock ($case): a name was changed"
    [ "$before" = "$(cd "$d" && sha256sum out.bmp out-1.bmp out-2.bmp)" ] ||
      problem "several files where the folder takes no lock ($case): the user's files changed"
    [ "$(new_files "$d")" = 0 ] || problem "several files where the folder takes no lock ($case): new files are left"
    extra=("${locking[@]}")
    slow_failure "$d" 1000000 >/dev/null 2>"$err.1" &
    first=$!
    slow_failure "$d" 1000000 >/dev/null 2>"$err.2" &
    second=$!
    extra=()
    wait_both
    [[ $status = 1 && $status2 = 1 ]] || problem "two failing runs where the folder takes no lock ($case): status $status and $status2"
    [ "$before" = "$(cd "$d" && sha256sum out.bmp out-1.bmp out-2.bmp)" ] ||
      problem "two failing runs where the folder takes no lock ($case): the user's files changed"
    [ "$(new_files "$d")" = 0 ] || problem "two failing runs where the folder takes no lock ($case): new files are left"
    chmod 755 "$d"
  done
  as=()
fi
# hold_lock DIR: the lock of the folder DIR held by another program until let_go_lock: natively
# this script's own flock on the folder, under Windows the helper's.
hold_lock() {
  if $native; then
    exec 6<"$1"
    flock -x 6
    return 0
  fi
  rm -f "$work/lock-in" "$work/lock-out"
  mkfifo "$work/lock-in" "$work/lock-out"
  "$PX_EMULATOR" "$PX_REPLACE_HELPER" lock "$(tool_path "$1")" <"$work/lock-in" >"$work/lock-out" 7>&- 8<&- &
  locker=$!
  exec 5>"$work/lock-in" 6<"$work/lock-out"
  read -r said <&6 || true
  [[ $said == locked* ]] || problem "the helper did not lock $1: '$said'"
}
let_go_lock() {
  if $native; then
    exec 6<&-
    return 0
  fi
  exec 5>&- 6<&-
  wait "$locker" || problem "the helper that held the lock of $1 failed"
}
# queued DIR N: N runs wait for the lock of the folder DIR (natively as the kernel lists them,
# under Windows as their stderr in $err.a and $err.b says).
queued() {
  if $native; then
    waiters "$1" "$2"
  else
    [ "$2" = 1 ] && { says "$err.a" "$(waiting_line "$1")" || says "$err.b" "$(waiting_line "$1")"; } ||
      { says "$err.a" "$(waiting_line "$1")" && says "$err.b" "$(waiting_line "$1")"; }
  fi
}
if ! $native; then
  # A run waits for the lock that another program holds, and says so after about a second.
  d=$fr/waiting
  mkdir "$d"
  hold_lock "$d"
  codectool encode "$(tool_path "$src/in.bmp")" --format bmp -o "$(tool_path "$d/out.bmp")" >/dev/null 2>"$err.a" \
    5>&- 6<&- &
  running=$!
  : >"$err.b"
  wait_for "a run waiting for the lock said so" queued "$d" 1
  kill -0 "$running" 2>/dev/null || problem "a run waiting for the lock ended before the lock was let go"
  let_go_lock "$d"
  status=0
  wait "$running" || status=$?
  cp "$err.a" "$err"
  [ "$status" = 0 ] && readable "$d/out.bmp" || problem "a run that waited for the lock: status $status"
  # An object of another kind under the name of a folder's lock: one file goes in, several are
  # refused before any name changes, naming the folder and why.
  d=$fr/no-lock-squatted
  setup_frames "$d"
  rm -f "$work/squat-in" "$work/squat-out"
  mkfifo "$work/squat-in" "$work/squat-out"
  "$PX_EMULATOR" "$PX_REPLACE_HELPER" squat "$(tool_path "$d")" <"$work/squat-in" >"$work/squat-out" &
  squatter=$!
  exec 5>"$work/squat-in" 6<"$work/squat-out"
  read -r said <&6 || true
  [[ $said == squatting* ]] || problem "the helper did not squat the lock of $d: '$said'"
  status=0
  said=$(codectool encode "$(tool_path "$src/in.bmp")" --format bmp -o "$(tool_path "$d/single.bmp")" 2>"$err") ||
    status=$?
  [ "$status" = 0 ] && readable "$d/single.bmp" || problem "one file where the folder takes no lock: status $status '$said'"
  rm -f "$d/single.bmp"
  before=$(cd "$d" && sha256sum out.bmp out-1.bmp out-2.bmp)
  status=0
  said=$(codectool decode "$(tool_path "$work/three.gif")" -o "$(tool_path "$d/out.bmp")" --all-frames 2>"$err") ||
    status=$?
  [[ $status = 1 && $(tail -n 1 <<<"$said" | tr '\\' /) == "error 5:"*"$(lock_error "$d")an object of another kind"* ]] ||
    problem "several files where the folder takes no lock: status $status '$(tail -n 1 <<<"$said")'"
  [ "$before" = "$(cd "$d" && sha256sum out.bmp out-1.bmp out-2.bmp)" ] ||
    problem "several files where the folder takes no lock: the user's files changed"
  [ "$(new_files "$d")" = 0 ] || problem "several files where the folder takes no lock: new files are left"
  exec 5>&- 6<&-
  wait "$squatter" || problem "the helper that squatted the lock of $d failed"
  # No output's name is made before the run's new file is renamed to it: a check that made a file
  # there, however briefly, could meet another run putting a user's file back.
  d=$fr/names-made
  mkdir "$d"
  rm -f "$work/watch-in" "$work/watch-out"
  mkfifo "$work/watch-in" "$work/watch-out"
  cat >"$work/watch.py" <<'PY'
import ctypes, os, select, struct, sys
IN_CREATE, IN_MOVED_TO = 0x100, 0x80
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_NONBLOCK)
if fd < 0 or libc.inotify_add_watch(fd, sys.argv[1].encode(), IN_CREATE | IN_MOVED_TO) < 0:
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
log = open(sys.argv[2], "w")
print("watching", flush=True)
def drain():
    while True:
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            return
        i = 0
        while i < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, i)
            name = data[i + 16:i + 16 + length].rstrip(b"\0").decode()
            log.write(("made " if mask & IN_CREATE else "renamed to ") + name + "\n")
            i += 16 + length
# Until the script lets go of its standard input, then what is queued.
while True:
    ready, _, _ = select.select([fd, sys.stdin], [], [])
    drain()
    if sys.stdin in ready and not os.read(sys.stdin.fileno(), 64):
        break
drain()
PY
  /usr/bin/python3 "$work/watch.py" "$d" "$work/watch.log" <"$work/watch-in" >"$work/watch-out" &
  watcher=$!
  exec 5>"$work/watch-in" 6<"$work/watch-out"
  read -r said <&6 || true
  [[ $said == watching* ]] || problem "no watch on $d: '$said'"
  status=0
  codectool decode "$(tool_path "$work/three.gif")" -o "$(tool_path "$d/out.bmp")" --all-frames >/dev/null 2>"$err" ||
    status=$?
  exec 5>&- 6<&-
  wait "$watcher" || problem "the watch on $d failed"
  made=$(grep '^made ' "$work/watch.log" | grep -v '^made \.codectool-' | tr '\n' ' ' || true)
  renamed=$(grep '^renamed to ' "$work/watch.log" | sort | tr '\n' ' ' || true)
  [[ $status = 0 && -z $made && $renamed = "renamed to out-1.bmp renamed to out-2.bmp renamed to out.bmp " ]] ||
    problem "--all-frames into an empty folder: status $status, names made '$made', renamed '$renamed'"
fi
# Pairs of runs of 150 frames into one out.bmp, both queued on the folder's lock that another
# program holds and then let go: two that fail at the last frame file, and two that succeed with
# other pictures, after which every name holds the frames of one run.
frame_list=(out.bmp)
for i in $(seq 149); do frame_list+=("out-$i.bmp"); done
for colours in many other; do
  /usr/bin/python3 - "$colours" "$work/$colours.gif" <<'PY'
import sys
from PIL import Image
many = sys.argv[1] == "many"
frames = [Image.new("RGB", (8, 8), (i, i * 7 % 256, 9) if many else (9, i, i * 5 % 256)) for i in range(1, 151)]
frames[0].save(sys.argv[2], save_all=True, append_images=frames[1:], duration=50, loop=0, optimize=False)
PY
  mkdir "$work/$colours-ref"
  codectool decode "$(tool_path "$work/$colours.gif")" -o "$(tool_path "$work/$colours-ref/out.bmp")" --all-frames \
    >/dev/null 2>"$err" || problem "--all-frames of $colours.gif: status $?"
done
# sums DIR: the content of every frame name in DIR, in frame order.
sums() {
  (cd "$1" && sha256sum "${frame_list[@]}" 2>&1 | cut -d' ' -f1)
}
# many_frames DIR: the user's own files under the 150 names.
many_frames() {
  mkdir -p "$1"
  for f in "${frame_list[@]}"; do head -c 300 /dev/urandom >"$1/$f"; done
}
# pair DIR: runs --all-frames of many.gif and of other.gif into DIR at once (natively through the
# command words in the array `wrap` when it has any), both waiting for the folder's lock until
# another program that holds it lets go; sets status and status2.
pair() {
  local a b
  : >"$err.a"
  : >"$err.b"
  hold_lock "$1"
  # The runs get no copy of the descriptors that hold the lock or talk to its holder.
  if [ ${#wrap[@]} != 0 ]; then
    "${wrap[@]}" "$tool" decode "$work/many.gif" -o "$1/out.bmp" --all-frames >/dev/null 2>"$err.a" 5>&- 6<&- &
    a=$!
    "${wrap[@]}" "$tool" decode "$work/other.gif" -o "$1/out.bmp" --all-frames >/dev/null 2>"$err.b" 5>&- 6<&- &
    b=$!
  else
    codectool decode "$(tool_path "$work/many.gif")" -o "$(tool_path "$1/out.bmp")" --all-frames >/dev/null \
      2>"$err.a" 5>&- 6<&- &
    a=$!
    codectool decode "$(tool_path "$work/other.gif")" -o "$(tool_path "$1/out.bmp")" --all-frames >/dev/null \
      2>"$err.b" 5>&- 6<&- &
    b=$!
  fi
  wait_for "both runs into $1 waited for its lock" queued "$1" 2
  let_go_lock "$1"
  status=0
  wait "$a" || status=$?
  status2=0
  wait "$b" || status2=$?
  cat "$err.a" "$err.b" >"$err"
}
for round in 1 2 3 4 5; do
  d=$fr/queued-fail-$round
  many_frames "$d"
  before=$(sums "$d")
  # The last frame file cannot be replaced: append-only natively (where the file system takes
  # the attribute; elsewhere the system refuses the last swap), held open by a viewer under
  # Windows.
  if $native; then
    $root && chattr +a "$d/out-149.bmp" 2>/dev/null ||
      wrap=("${traced[@]}" -e inject=renameat2:error=EPERM:when=150)
  else
    hold_open "$d/out-149.bmp"
  fi
  pair "$d"
  wrap=()
  if $native; then
    chattr -a "$d/out-149.bmp" 2>/dev/null || true
  else
    let_go "$d/out-149.bmp"
  fi
  [[ $status = 1 && $status2 = 1 ]] || problem "two failing runs of 150 frames, round $round: status $status and $status2"
  [ "$before" = "$(sums "$d")" ] ||
    problem "two failing runs of 150 frames, round $round: $(diff <(echo "$before") <(sums "$d") | grep -c '^>') files changed"
  [ "$(new_files "$d")" = 0 ] || problem "two failing runs of 150 frames, round $round: new files are left"
done
for round in 1 2; do
  d=$fr/queued-succeed-$round
  many_frames "$d"
  pair "$d"
  after=$(sums "$d")
  [[ $status = 0 && $status2 = 0 ]] || problem "two runs of 150 frames, round $round: status $status and $status2"
  [[ $after = "$(sums "$work/many-ref")" || $after = "$(sums "$work/other-ref")" ]] ||
    problem "two runs of 150 frames, round $round: the names hold frames of both runs, or of neither"
  [ "$(new_files "$d")" = 0 ] || problem "two runs of 150 frames, round $round: new files are left"
done
if $native; then
  # A comment rewrite of a file that another program changes while the rewrite is being written
  # (strace pauses its flush): another rewrite of it, or a save in place. The rewrite fails,
  # saying that the file changed meanwhile, and leaves the file as the other program left it.
  d=$work/rewrite
  mkdir "$d"
  cp "$src/in.jpg" "$work/other.jpg"
  codectool comment set "$work/other.jpg" "another program's words" >/dev/null 2>"$err"
  for how in rewrite in-place; do
    cp "$src/in.jpg" "$d/c.jpg"
    rm -f "$work/rewrite.log"
    env ASAN_OPTIONS=detect_leaks=0:exitcode=86 strace -f -o "$work/rewrite.log" -e trace=fsync \
      -e inject=fsync:delay_exit=4000000:when=1 "$tool" comment set "$d/c.jpg" "paused words" >"$work/rewrite.out" \
      2>"$err.1" &
    running=$!
    wait_for "the rewrite of c.jpg was flushed" paused "$work/rewrite.log" 1
    if [ "$how" = rewrite ]; then
      "$tool" comment set "$d/c.jpg" "other words" >/dev/null 2>"$err.2" || problem "a second rewrite of c.jpg: status $?"
    else
      cp "$work/other.jpg" "$d/c.jpg"
      : >"$err.2"
    fi
    cp "$d/c.jpg" "$work/rewrite-kept"
    status=0
    wait "$running" || status=$?
    cat "$err.1" "$err.2" >"$err"
    [[ $status = 1 && $(tail -n 1 "$work/rewrite.out") == "error 5: "*"($d/c.jpg changed while it was being rewritten)" ]] ||
      problem "a rewrite of c.jpg beside another program's ($how): status $status '$(tail -n 1 "$work/rewrite.out")'"
    cmp -s "$d/c.jpg" "$work/rewrite-kept" || problem "a rewrite of c.jpg replaced another program's ($how)"
    [ "$(new_files "$d")" = 0 ] || problem "a rewrite of c.jpg beside another program's ($how) left its new file"
  done
fi

# A frame file that is a link to the output's own name, which is missing: two outputs of one
# place, however spelled.
d=$fr/link-to-out
mkdir "$d"
ln -s ./out.bmp "$d/out-1.bmp"
status=0
said=$(codectool decode "$(tool_path "$work/three.gif")" -o "$(tool_path "$d/out.bmp")" --all-frames 2>"$err") ||
  status=$?
[[ $status = 1 && $(tail -n 1 <<<"$said") == "error 5:"* ]] ||
  problem "--all-frames with out-1.bmp a link to the missing out.bmp: status $status '$(tail -n 1 <<<"$said")'"
[[ ! -e $d/out.bmp && $(readlink "$d/out-1.bmp") = ./out.bmp && $(ls -A "$d") = out-1.bmp ]] ||
  problem "--all-frames with out-1.bmp a link to the missing out.bmp changed the folder: $(ls -A "$d" | tr '\n' ' ')"

# A frame asked for that does not exist fails the same way with --all-frames and without it.
for frame in -1 7; do
  rm -f "$fr/plain.bmp" "$fr/all.bmp"
  plain=0
  codectool decode "$(tool_path "$src/in.gif")" -o "$(tool_path "$fr/plain.bmp")" --frame "$frame" >/dev/null 2>&1 ||
    plain=$?
  all=0
  codectool decode "$(tool_path "$src/in.gif")" -o "$(tool_path "$fr/all.bmp")" --all-frames --frame "$frame" \
    >/dev/null 2>&1 || all=$?
  [[ $plain = 1 && $all = 1 && ! -e $fr/plain.bmp && ! -e $fr/all.bmp ]] ||
    problem "--frame $frame: status $plain without --all-frames, $all with it"
done

# A large picture of noise takes seconds to compress, far longer than an interrupt takes to arrive.
/usr/bin/convert -size 4000x3000 xc: +noise Random -type TrueColor BMP3:"$work/big.bmp"
if $native; then
  # A processor time limit (the soft one: at the hard one the system kills) reached while the new
  # file is written ends the run by SIGXCPU; the new file goes and the earlier output stays. The
  # limit counts the time of the whole process, also from before the tool was started in it: the
  # shell spends over a second first, and once the new file is there the limit is set under that.
  mkdir "$work/cpu"
  cp "$src/earlier" "$work/cpu/out.png"
  hz=$(getconf CLK_TCK)
  (
    until read -r -a times <"/proc/$BASHPID/stat" && ((times[13] + times[14] >= 3 * hz / 2)); do :; done
    exec "$tool" encode "$work/big.bmp" --format png --level 9 -o "$work/cpu/out.png"
  ) >/dev/null 2>"$err" &
  running=$!
  # new_file_made DIR: a new file of a run is in DIR.
  new_file_made() {
    [ "$(new_files "$1")" != 0 ]
  }
  wait_for "the encode made its new file" new_file_made "$work/cpu"
  prlimit --pid "$running" --cpu=1: || problem "no processor time limit could be set on the encode"
  status=0
  { wait "$running" || status=$?; } 2>/dev/null
  [ "$status" = 152 ] || problem "encode ended by SIGXCPU: status $status"
  cmp -s "$work/cpu/out.png" "$src/earlier" || problem "encode ended by SIGXCPU changed the earlier output"
  [ "$(new_files "$work/cpu")" = 0 ] || problem "encode ended by SIGXCPU left its new file"
  # A run that says it succeeded has flushed the folder of its files after renaming them there.
  for argv in "encode $src/in.bmp --format png -o $work/flush/out.png" \
    "decode $work/three.gif --all-frames -o $work/flush/out.bmp"; do
    mkdir -p "$work/flush"
    # shellcheck disable=SC2086
    env ASAN_OPTIONS=detect_leaks=0:exitcode=86 strace -f -y -o "$work/flush.log" -e trace=rename,renameat2,fsync \
      "$tool" $argv >/dev/null 2>&1 || problem "$argv under strace: status $?"
    last_rename=$(grep -n 'rename' "$work/flush.log" | tail -n 1 | cut -d: -f1 || true)
    folder_flush=$(grep -n "fsync([0-9]*<$work/flush>)" "$work/flush.log" | tail -n 1 | cut -d: -f1 || true)
    [[ -n $last_rename && -n $folder_flush && $folder_flush -gt $last_rename ]] ||
      problem "$argv: no flush of the folder after its renames: $(tr '\n' ' ' <"$work/flush.log")"
    rm -rf "$work/flush"
  done
else
  # Ctrl+C while the new file is being written: it goes, and the earlier output stays.
  mkdir "$work/ctrl-c"
  cp "$src/earlier" "$work/ctrl-c/out.png"
  "$PX_EMULATOR" "$tool" encode "$(tool_path "$work/big.bmp")" --format png --level 9 \
    -o "$(tool_path "$work/ctrl-c/out.png")" >/dev/null 2>&1 &
  running=$!
  # The process of the Windows program is the one that has the new file open.
  writer=
  until [ -n "$writer" ] || ! kill -0 "$running" 2>/dev/null; do
    for pid in $(pgrep -x codectool.exe || true); do
      ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "$work/ctrl-c/\.codectool" && writer=$pid
    done
  done
  # Wine turns SIGINT into the console's Ctrl+C.
  [ -n "$writer" ] && kill -INT "$writer" 2>/dev/null || problem "no process was seen writing the new file"
  wait "$running" || true
  cmp -s "$work/ctrl-c/out.png" "$src/earlier" || problem "Ctrl+C while writing changed the earlier output"
  [ "$(new_files "$work/ctrl-c")" = 0 ] || problem "Ctrl+C while writing left its new file"
fi

# Arguments: a text that looks like an option is refused, not taken as a removal; after -- it
# is the text.
mkdir "$work/args"
cp "$src/in.jpg" "$work/args/c.jpg"
codectool comment set "$(tool_path "$work/args/c.jpg")" "kept words" >/dev/null
cp "$work/args/c.jpg" "$work/args/kept.jpg"
status=0
codectool comment set "$(tool_path "$work/args/c.jpg")" "-- draft --" >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || problem "comment set FILE '-- draft --': status $status"
cmp -s "$work/args/c.jpg" "$work/args/kept.jpg" || problem "comment set FILE '-- draft --' changed the file"
status=0
codectool comment set "$(tool_path "$work/args/c.jpg")" -- "-- draft --" >/dev/null 2>&1 || status=$?
said=$(codectool comment get "$(tool_path "$work/args/c.jpg")" 2>/dev/null | tr -d '\r')
[[ $status = 0 && $said = "-- draft --" ]] || problem "comment set FILE -- '-- draft --': status $status, comment '$said'"
# Options a command does not know, among them one that no command reads.
for unknown in "decode --optimize" "encode --format png --optimize" "transform --op rot90 --quality 9" \
  "decode --bogus=1" "encode --format bmp --op rot90"; do
  read -r command options <<<"$unknown"
  input=in.bmp
  [ "$command" = transform ] && input=in.jpg
  status=0
  # shellcheck disable=SC2086
  codectool "$command" "$(tool_path "$src/$input")" $options -o "$(tool_path "$work/args/new.out")" \
    >/dev/null 2>&1 || status=$?
  [[ $status = 2 && ! -e $work/args/new.out ]] || problem "$command with $options: status $status"
done
# A flag is on by being named: given a value, even one that reads as off, it is a usage error.
for flagged in "decode in.gif --all-frames=0" "transform in.jpg --op rot90 --trim=no" \
  "encode in.bmp --format png --interlace=1" "decode in.png --dib="; do
  read -r command input options <<<"$flagged"
  status=0
  # shellcheck disable=SC2086
  codectool "$command" "$(tool_path "$src/$input")" $options -o "$(tool_path "$work/args/new.out")" \
    >/dev/null 2>&1 || status=$?
  [[ $status = 2 && ! -e $work/args/new.out ]] || problem "$command with $options: status $status"
done
if $native; then
  # A removal that changes nothing makes no file: it succeeds in a folder the user cannot write.
  mkdir "$work/args/ro"
  cp "$src/in.jpg" "$work/args/ro/plain.jpg"
  chmod 555 "$work/args/ro"
  status=0
  codectool comment set "$work/args/ro/plain.jpg" >/dev/null 2>&1 || status=$?
  [ "$status" = 0 ] || problem "comment set without a change in a read-only folder: status $status"
  chmod 755 "$work/args/ro"
fi
usage=$(codectool 2>&1 >/dev/null | tr -d '\r' || true)
for option in -o --scale --box --frame --all-frames --replace-transparent --dib --info --no-transparency \
  --ignore-bkgd --background --display-gamma --format --bits --dither --grey --interlace --filter --level \
  --gamma --transparent --res --comment --quality --progressive --sampling --dpi --limit --indexed --op --trim \
  --copy "hard link"; do
  grep -q -- "$option" <<<"$usage" || problem "the usage does not name $option"
done
grep -q -- "--optimize" <<<"$usage" && problem "the usage names --optimize"

finish
