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
#   /dev/stdout with standard output closed) is refused and the input stays as it was.
# Then the frame files of --all-frames, and the arguments: an option a command does not know is
# a usage error that changes nothing, -- ends the options, and the usage lists every option.
# usage: codectool_replace.sh CODECTOOL BUILD_DIR   (PX_EMULATOR runs a Windows codectool)
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
. "$here/codectool_common.bash"
native=true
[ -z "${PX_EMULATOR:-}" ] || native=false

src=$work/src
mkdir "$src"
# Noise, so that every output is far larger than the size limit below.
/usr/bin/convert -size 160x120 xc: +noise Random -type TrueColor BMP3:"$src/in.bmp"
cjpeg -quality 90 "$src/in.bmp" >"$src/in.jpg"
/usr/bin/convert "$src/in.bmp" "$src/in.png"
/usr/bin/convert -size 160x120 xc:red -delay 5 \( -size 160x120 xc: +noise Random \) -loop 0 "$src/in.gif"
/usr/bin/convert "$src/in.bmp" -colors 200 -type palette -compress none BMP3:"$src/in8.bmp"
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
# a file size limit of LIMIT KB when one is given; prints its output, returns its status.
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
    argv=("${argv[0]}" "$(tool_path "$src/$input")" "${argv[@]:1}" -o "$(tool_path "$out")")
  fi
  if [ -n "$limit" ]; then
    (trap '' XFSZ; ulimit -f "$limit"; exec "$tool" "${argv[@]}") 2>/dev/null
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
  if $native && [ "$(id -u)" = 0 ]; then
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
  # A three-frame animation: frames 1 and 2 lie beside the output.
  [ -f "$work/three.gif" ] || /usr/bin/convert -size 20x10 xc:red -delay 5 \( -size 20x10 xc:blue \) \
    \( -size 20x10 xc:green \) -loop 0 "$work/three.gif"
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
