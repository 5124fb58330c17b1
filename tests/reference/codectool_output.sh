#!/usr/bin/env bash
# What codectool leaves under its output's name and beside it. A write that fails leaves no
# file there: a depth the format refuses (PNG and TIFF at 48 bits from a 24-bit picture, PNG at
# 16), natively and under Wine, and a full disk (natively: a file size limit, with its signal
# ignored, makes every write past it fail as a full disk does) for every format, the decode and
# the transform. Every command that writes refuses its own input as the output, under any
# spelling of the input's name, with error 5, and leaves the input as it was. decode
# --all-frames leaves no frame file when it fails. comment set leaves a file of the user's
# named FILE.tmp alone. Flags that take no value do not take the word after them. Output to
# the null device (/dev/null, NUL under Windows) succeeds for every command that writes, and the
# device stays.
# usage: codectool_output.sh CODECTOOL BUILD_DIR   (PX_EMULATOR runs a Windows codectool)
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/codectool_common.bash"

# Noise, so that no format compresses it below the size limit below.
/usr/bin/convert -size 160x120 xc: +noise Random -type TrueColor BMP3:"$work/noise.bmp"
cjpeg -quality 90 "$work/noise.bmp" >"$work/noise.jpg"
cp "$work/noise.jpg" "$work/original.jpg"

# expect_refused STATUS OUTPUT CODE FILE WHAT: the command failed with the code and left no FILE.
expect_refused() {
  local status=$1 out=$2 code=$3 file=$4 what=$5
  [[ $status = 1 && $out == "error $code:"* ]] || problem "$what: expected error $code, got $status '$out'"
  [ ! -e "$file" ] || problem "$what: $(basename "$file") is left behind ($(stat -c %s "$file") bytes)"
}

for refused in "png 48" "png 16" "tiff 48"; do
  read -r format bits <<<"$refused"
  file=$work/refused$bits.$format
  status=0
  out=$(codectool encode "$(tool_path "$work/noise.bmp")" -o "$(tool_path "$file")" --format "$format" \
    --bits "$bits" 2>/dev/null) || status=$?
  expect_refused "$status" "$out" 7 "$file" "encode --format $format --bits $bits"
done

if [ -z "${PX_EMULATOR:-}" ]; then
  # 4 KB, where every output below takes tens of kilobytes.
  full_disk() { (trap '' XFSZ; ulimit -f 4; exec "$tool" "$@") 2>/dev/null; }
  for format in bmp png jpeg gif tiff; do
    file=$work/full.$format
    status=0
    out=$(full_disk encode "$work/noise.bmp" -o "$file" --format "$format") || status=$?
    [ "$status" = 1 ] || problem "encode --format $format on a full disk: status $status '$out'"
    [ ! -e "$file" ] || problem "encode --format $format on a full disk: the partial file is left behind"
  done
  status=0
  out=$(full_disk transform "$work/noise.jpg" -o "$work/full_turned.jpg" --op rot90) || status=$?
  [ "$status" = 1 ] || problem "transform on a full disk: status $status '$out'"
  [ ! -e "$work/full_turned.jpg" ] || problem "transform on a full disk: the partial file is left behind"
  # A dump that is not written whole is reported as the writers report it.
  status=0
  out=$(full_disk decode "$work/noise.jpg" -o "$work/full_decoded.bmp") || status=$?
  [[ $status = 1 && $out == *"error 7:"* ]] || problem "decode on a full disk: status $status '$out'"
  [ ! -e "$work/full_decoded.bmp" ] || problem "decode on a full disk: the partial file is left behind"
fi

# The transform onto its own source: the same path, through the folder itself, and as the
# platform names the file otherwise (capitals under Windows; a symbolic and a hard link).
spellings=("$work/noise.jpg" "$work/./noise.jpg")
if [ -n "${PX_EMULATOR:-}" ]; then
  spellings+=("$work/NOISE.JPG")
else
  ln -s "$work/noise.jpg" "$work/symbolic.jpg"
  ln "$work/noise.jpg" "$work/hard.jpg"
  spellings+=("$work/symbolic.jpg" "$work/hard.jpg")
fi
for destination in "${spellings[@]}"; do
  status=0
  out=$(codectool transform "$(tool_path "$work/noise.jpg")" -o "$(tool_path "$destination")" --op rot90 \
    2>/dev/null) || status=$?
  [[ $status = 1 && $out == "error 5:"* ]] || problem "transform onto $destination: expected error 5, got $status '$out'"
  cmp -s "$work/noise.jpg" "$work/original.jpg" || problem "transform onto $destination changed the source"
  cp "$work/original.jpg" "$work/noise.jpg"
done

# Every command that writes refuses an output that is its input, under any spelling, with
# error 5 before it makes anything: a write that then failed (a depth the format refuses) would
# take the input with it, and one that succeeded would change a file it was not asked to.
mkdir "$work/own"
cp "$work/noise.bmp" "$work/own/own.bmp"
cjpeg -quality 90 "$work/noise.bmp" >"$work/own/own.jpg"
/usr/bin/convert "$work/noise.bmp" "$work/own/own.png"
# A GIF of two frames whose name is the first frame file's of an output "anim.gif".
/usr/bin/convert -size 16x12 xc:red -delay 5 \( -size 16x12 xc:blue \) -loop 0 "$work/own/anim-1.gif"
mkdir "$work/own/sub" "$work/kept"
cp "$work/own/"* "$work/kept/" 2>/dev/null || true
# own_spellings FILE: the file's name as the platform spells it otherwise.
own_spellings() {
  local name=$1 upper
  echo "$work/own/$name"
  echo "$work/own/./$name"
  echo "$work/own/sub/../$name"
  if [ -n "${PX_EMULATOR:-}" ]; then
    upper=$(echo "$name" | tr '[:lower:]' '[:upper:]')
    echo "$work/own/$upper"
  else
    ln -sf "$work/own/$name" "$work/own/symbolic-$name"
    ln -f "$work/own/$name" "$work/own/hard-$name"
    echo "$work/own/symbolic-$name"
    echo "$work/own/hard-$name"
  fi
}
# expect_input_kept NAME WHAT -- COMMAND...: the command refused with error 5 and NAME is as it was.
expect_input_kept() {
  local name=$1 what=$2 status=0 out
  shift 3
  out=$(codectool "$@" 2>/dev/null) || status=$?
  [[ $status = 1 && $(tail -n 1 <<<"$out") == "error 5:"* ]] || problem "$what: expected error 5, got $status '$out'"
  cmp -s "$work/own/$name" "$work/kept/$name" || problem "$what changed its input"
  cp "$work/kept/$name" "$work/own/$name"
}
cases=("own.png encode --format png --bits 48" "own.jpg encode --format jpeg" "own.bmp decode")
# Every program start under Wine is costly: there the other writers are left to the native run,
# as they reach the same check before their format matters.
[ -n "${PX_EMULATOR:-}" ] || cases+=("own.png encode --format bmp" "own.bmp encode --format gif"
  "own.bmp encode --format tiff --bits 48" "own.jpg decode --scale 2")
for commands in "${cases[@]}"; do
  read -r name command options <<<"$commands"
  while read -r spelling; do
    # shellcheck disable=SC2086
    expect_input_kept "$name" "$command $name -o ${spelling#"$work/"} $options" -- \
      "$command" "$(tool_path "$work/own/$name")" -o "$(tool_path "$spelling")" $options
  done < <(own_spellings "$name")
done
if [ -z "${PX_EMULATOR:-}" ]; then
  for name in own.png own.bmp; do
    status=0
    out=$(cd "$work/own" && "$tool" encode "$name" -o "./$name" --format png --bits 48 2>/dev/null) || status=$?
    [[ $status = 1 && $out == "error 5:"* ]] || problem "encode $name -o ./$name: expected error 5, got $status '$out'"
    cmp -s "$work/own/$name" "$work/kept/$name" || problem "encode $name -o ./$name changed its input"
    cp "$work/kept/$name" "$work/own/$name"
  done
fi
expect_input_kept anim-1.gif "decode anim-1.gif -o anim.gif --all-frames" -- \
  decode "$(tool_path "$work/own/anim-1.gif")" -o "$(tool_path "$work/own/anim.gif")" --all-frames
[ ! -e "$work/own/anim.gif" ] || problem "decode --all-frames onto its own input made anim.gif"
rm -f "$work/own/anim.gif" "$work/own/anim-1.gif" && cp "$work/kept/anim-1.gif" "$work/own/anim-1.gif"

# --all-frames makes nothing when the output cannot be made (a folder under its name) or the
# frame asked for is not there, and no frame files beside a device.
mkdir "$work/frames" "$work/frames/taken.bmp"
for case in "taken.bmp 0 5" "out.bmp 7 2"; do
  read -r name frame code <<<"$case"
  status=0
  out=$(codectool decode "$(tool_path "$work/own/anim-1.gif")" -o "$(tool_path "$work/frames/$name")" \
    --all-frames --frame "$frame" 2>/dev/null) || status=$?
  [[ $status = 1 && $out == *"error $code:"* ]] || problem "--all-frames -o $name --frame $frame: expected error $code, got $status '$out'"
  left=$(cd "$work/frames" && find . -type f | sort | tr '\n' ' ')
  [ -z "$left" ] || problem "--all-frames -o $name --frame $frame left $left"
done
if [ -n "${PX_EMULATOR:-}" ]; then
  sink=NUL
else
  ln -s /dev/null "$work/frames/sink.bmp"
  sink=$work/frames/sink.bmp
fi
status=0
out=$(cd "$work/frames" && codectool decode "$(tool_path "$work/own/anim-1.gif")" -o "$sink" --all-frames \
  2>/dev/null) || status=$?
[ "$status" = 0 ] || problem "--all-frames -o $sink: status $status '$out'"
left=$(cd "$work/frames" && find . -type f | sort | tr '\n' ' ')
[ -z "$left" ] || problem "--all-frames -o $sink made $left"
[ -n "${PX_EMULATOR:-}" ] || [ -c /dev/null ] || problem "/dev/null is no longer a device"

# Flags that take no value leave the word after them alone.
mkdir "$work/flags"
/usr/bin/convert -size 33x25 -seed 5 plasma:fractal -colors 50 -type palette -compress none \
  BMP3:"$work/flags/indexed.bmp"
codectool decode "$(tool_path "$work/own/own.png")" -o "$(tool_path "$work/flags/plain.bmp")" >/dev/null ||
  problem "decode own.png: status $?"
for flag in --dib --info --no-transparency --ignore-bkgd; do
  status=0
  out=$(codectool decode "$(tool_path "$work/own/own.png")" "$flag" -o "$(tool_path "$work/flags/x.bmp")" \
    2>/dev/null) || status=$?
  [ "$status" = 0 ] || problem "decode own.png $flag -o x.bmp: status $status '$out'"
  cmp -s "$work/flags/x.bmp" "$work/flags/plain.bmp" || problem "decode own.png $flag -o x.bmp: not the picture"
  rm -f "$work/flags/x.bmp"
done
status=0
out=$(codectool encode "$(tool_path "$work/flags/indexed.bmp")" --indexed -o "$(tool_path "$work/flags/x.gif")" \
  --format gif 2>/dev/null) || status=$?
[[ $status = 0 && $(codectool detect "$(tool_path "$work/flags/x.gif")") = 5 ]] ||
  problem "encode --indexed -o x.gif: status $status '$out'"

# comment set writes the new file under a name of its own beside the file: a file of the
# user's that happens to be called FILE.tmp stays as it was.
mkdir "$work/comment"
for name in c.jpg c.png; do
  cp "$work/own/own.${name##*.}" "$work/comment/$name"
  echo "the user's own notes" >"$work/comment/$name.tmp"
  cp "$work/comment/$name.tmp" "$work/kept/$name.tmp"
  status=0
  out=$(codectool comment set "$(tool_path "$work/comment/$name")" "new words" 2>/dev/null) || status=$?
  [ "$status" = 0 ] || problem "comment set $name: status $status '$out'"
  [ "$(codectool comment get "$(tool_path "$work/comment/$name")")" = "new words" ] ||
    problem "comment set $name: the comment reads '$(codectool comment get "$(tool_path "$work/comment/$name")")'"
  cmp -s "$work/comment/$name.tmp" "$work/kept/$name.tmp" || problem "comment set $name changed $name.tmp"
done
left=$(cd "$work/comment" && ls | tr '\n' ' ')
[ "$left" = "c.jpg c.jpg.tmp c.png c.png.tmp " ] || problem "comment set left the folder with $left"

if [ -n "${PX_EMULATOR:-}" ]; then null=NUL; else null=/dev/null; fi
for format in bmp png jpeg gif tiff; do
  status=0
  out=$(codectool encode "$(tool_path "$work/noise.bmp")" -o "$null" --format "$format" 2>/dev/null) || status=$?
  [ "$status" = 0 ] || problem "encode --format $format -o $null: status $status '$out'"
done
status=0
out=$(codectool encode "$(tool_path "$work/noise.bmp")" -o "$null" --format jpeg --limit 20 2>/dev/null) || status=$?
[ "$status" = 0 ] || problem "encode --format jpeg --limit 20 -o $null: status $status '$out'"
status=0
out=$(codectool transform "$(tool_path "$work/noise.jpg")" -o "$null" --op rot90 2>/dev/null) || status=$?
[ "$status" = 0 ] || problem "transform -o $null: status $status '$out'"
status=0
out=$(codectool decode "$(tool_path "$work/noise.jpg")" -o "$null" 2>/dev/null) || status=$?
[ "$status" = 0 ] || problem "decode -o $null: status $status '$out'"
[ -n "${PX_EMULATOR:-}" ] || [ -c /dev/null ] || problem "/dev/null is no longer a device"

finish
