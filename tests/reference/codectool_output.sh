#!/usr/bin/env bash
# What codectool leaves under its output's name. A write that fails leaves no file there: a
# depth the format refuses (PNG and TIFF at 48 bits from a 24-bit picture, PNG at 16), natively
# and under Wine, and a full disk (natively: a file size limit, with its signal ignored, makes
# every write past it fail as a full disk does) for every format, the decode and the
# transform. A transform onto its own source, under any spelling of the source's name, is
# refused with error 5 and leaves the source as it was. Output to the null device (/dev/null,
# NUL under Windows) succeeds for every command that writes, and the device stays.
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
  status=0
  out=$(full_disk decode "$work/noise.jpg" -o "$work/full_decoded.bmp") || status=$?
  [ "$status" = 1 ] || problem "decode on a full disk: status $status '$out'"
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

# Commands that read their whole input before writing may write over it.
status=0
out=$(codectool encode "$(tool_path "$work/noise.jpg")" -o "$(tool_path "$work/noise.jpg")" --format bmp) ||
  status=$?
[[ $status = 0 && $(codectool detect "$(tool_path "$work/noise.jpg")") = 1 ]] ||
  problem "encode onto its own source: status $status '$out'"
cp "$work/original.jpg" "$work/noise.jpg"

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
