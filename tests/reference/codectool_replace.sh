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
# - natively, a run stopped by SIGTERM, SIGINT or SIGHUP while it flushes its new file deletes
#   it, leaves the earlier output as it was and ends by the signal.
# Then the frame files of --all-frames: named after the output, and put in place all or none (a
# frame file that cannot be replaced, immutable, another user's, held open under Windows, or a
# rename refused halfway, leaves every file as it was); an interrupt under Windows; a pipe and a
# link to nothing under Windows; the folder flushed after the renames; and the arguments: an
# option a command does not know, or a flag given a value, is a usage error that changes
# nothing, -- ends the options, and the usage lists every option.
# usage: codectool_replace.sh CODECTOOL BUILD_DIR   (PX_EMULATOR runs a Windows codectool;
# PX_REPLACE_HELPER then names the program that holds a file open or serves a pipe)
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chattr -R -ia "$work" 2>/dev/null || true; chmod -R u+w "$work"; rm -rf "$work"' EXIT
. "$here/codectool_common.bash"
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

# run NAME OUT [LIMIT]: the command NAME onto OUT (comment set rewrites OUT itself), natively under
# a file size limit of LIMIT KB when one is given, or natively through the command words in the
# array `wrap` when it has any; prints its output, returns its status.
wrap=()
run() {
  local name=$1 out=$2 limit=${3:-} entry command input args
  for entry in "${commands[@]}"; do
    read -r command input args <<<"$entry"
    [ "$command" = "$name" ] && break
  done
  local argv
  if [ "$name" = comment ]; then
    argv=(comment set "$(tool_path "$out")" "new words")
  else
    # shellcheck disable=SC2206
    argv=($args)
    local out_name=$out
    # A name in the Windows device space is no path of this system's.
    [[ $out == \\* ]] || out_name=$(tool_path "$out")
    argv=("${argv[0]}" "$(tool_path "$src/$input")" "${argv[@]:1}" -o "$out_name")
  fi
  if [ -n "$limit" ]; then
    (trap '' XFSZ; ulimit -f "$limit"; exec "$tool" "${argv[@]}") 2>/dev/null
  elif [ ${#wrap[@]} != 0 ]; then
    "${wrap[@]}" "$tool" "${argv[@]}" 2>/dev/null
  else
    codectool "${argv[@]}" 2>/dev/null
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
  (cd "$1" && find . -name '.codectool*' | wc -l)
}

# protected NAME OUT: the file that NAME may not replace when writing OUT: the frame file of
# --all-frames, otherwise OUT itself.
protected() {
  if [ "$1" = frames ]; then echo "$2-1"; else echo "$2"; fi
}

signals=(TERM INT HUP)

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
    run "$name" "$dir/out" 4 >/dev/null || status=$?
    [ "$status" = 1 ] || problem "$name on a full disk: status $status"
    cmp -s "$dir/out" "$dir/kept" || problem "$name on a full disk changed the earlier file"
    fresh "$name" "$dir/target"
    ln -s target "$dir/link"
    status=0
    run "$name" "$dir/link" 4 >/dev/null || status=$?
    [ "$status" = 1 ] || problem "$name through a link on a full disk: status $status"
    cmp -s "$dir/target" "$dir/kept" || problem "$name through a link on a full disk cut its target short"
    [ -L "$dir/link" ] || problem "$name through a link on a full disk: the link is gone"
    left=$(cd "$dir" && ls -A | tr '\n' ' ')
    [ "$left" = "kept link out target " ] || problem "$name on a full disk left the folder with $left"
    rm -f "$dir"/*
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
    signal=${signals[$((n % 3))]}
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
    --format "$format" --bits 48 2>/dev/null) || status=$?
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
said=$(codectool decode "$(tool_path "$src/in.gif")" -o "$(tool_path "$fr/my.d/anim")" --all-frames 2>/dev/null) ||
  status=$?
[ "$status" = 0 ] || problem "--all-frames -o my.d/anim: status $status '$said'"
left=$(cd "$fr/my.d" && ls -A | tr '\n' ' ')
[ "$left" = "anim anim-1 " ] || problem "--all-frames -o my.d/anim made $left in my.d"
for d in my-1.d my-2.d; do
  [ "$(ls -A "$fr/$d")" = anim ] && cmp -s "$fr/$d/anim" "$fr/sibling-kept" ||
    problem "--all-frames -o my.d/anim touched $d"
done
status=0
said=$(cd "$fr" && codectool decode "$(tool_path "$src/in.gif")" -o ./frames --all-frames 2>/dev/null) || status=$?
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
    -o "$(tool_path "$d/out.bmp")" --all-frames 2>/dev/null | tr -d '\r') || status=$?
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
    said=$("$@" "$tool" decode "$work/three.gif" -o "$d/out.bmp" --all-frames 2>/dev/null) || status=$?
  else
    said=$(codectool decode "$(tool_path "$work/three.gif")" -o "$(tool_path "$d/out.bmp")" --all-frames \
      2>/dev/null) || status=$?
  fi
  [[ $status = 1 && $(tail -n 1 <<<"$said") == "error 5:"*"/$name "* ]] ||
    problem "--all-frames, $what: status $status '$(tail -n 1 <<<"$said")'"
  after=$(cd "$d" && sha256sum out.bmp out-1.bmp out-2.bmp 2>&1)
  [ "$before" = "$after" ] || problem "--all-frames, $what: the earlier files changed"
  [ "$(new_files "$d")" = 0 ] || problem "--all-frames, $what: a new file is left"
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
    >/dev/null 2>&1 || status=$?
  left=$(cd "$d" && ls -A | tr '\n' ' ')
  [[ $status = 0 && $left = "out-1.bmp out-2.bmp out.bmp " ]] || problem "--all-frames without swaps: status $status, left $left"
  for f in out.bmp out-1.bmp out-2.bmp; do readable "$d/$f" || problem "--all-frames without swaps: no picture in $f"; done
elif [ -n "${PX_REPLACE_HELPER:-}" ]; then
  # out-2.bmp open in another program without delete sharing, as a picture viewer shows it.
  d=$fr/held
  setup_frames "$d"
  mkfifo "$work/hold-in" "$work/hold-out"
  "$PX_EMULATOR" "$PX_REPLACE_HELPER" hold "$(tool_path "$d/out-2.bmp")" <"$work/hold-in" >"$work/hold-out" &
  holder=$!
  exec 7>"$work/hold-in" 8<"$work/hold-out"
  read -r said <&8 || true
  [[ $said == held* ]] || problem "the helper did not hold out-2.bmp: '$said'"
  all_kept "$d" "out-2.bmp held open by another program" out-2.bmp
  exec 7>&- 8<&-
  wait "$holder" || problem "the helper that held out-2.bmp failed"
else
  problem "no PX_REPLACE_HELPER to hold a file open"
fi
# A frame file that is a link to the output's own name, which is missing: two outputs of one
# place, however spelled.
d=$fr/link-to-out
mkdir "$d"
ln -s ./out.bmp "$d/out-1.bmp"
status=0
said=$(codectool decode "$(tool_path "$work/three.gif")" -o "$(tool_path "$d/out.bmp")" --all-frames 2>/dev/null) ||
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

if $native; then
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
  # Ctrl+C while the new file is being written: it goes, and the earlier output stays. A large
  # picture of noise takes seconds to compress, far longer than the interrupt takes to arrive.
  mkdir "$work/ctrl-c"
  /usr/bin/convert -size 4000x3000 xc: +noise Random -type TrueColor BMP3:"$work/big.bmp"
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
