#!/usr/bin/env bash
# The files the comment dialogs wrote under Wine, read by tools nobody here wrote: rdjpgcom
# finds the Japanese comment (Shift_JIS) and, after the comment was emptied, none; exiftool -n
# still reads the shooting data of the rewritten JPEG; pngcheck finds a sound PNG with a tEXt
# "Comment" chunk; the comment created in the edit window is in the file it saved. The Exif
# dialog's rows, as copied to the clipboard in the running program, are the values exiftool -n
# reads from the same file. Windows build only (the dialogs are Windows code).
# usage: dialogs_comment.sh CODECTOOL BUILD_DIR   (PX_EMULATOR runs the Windows tests)
set -uo pipefail
build=$2
if [ -z "${PX_EMULATOR:-}" ]; then
  echo "dialogs_comment: the dialogs run in the Windows build only"
  exit 0
fi
out=$build/dialogs_comment
rm -rf "$out"
mkdir -p "$out"
# The area is the test's own (tests/CMakeLists.txt), never that of the dialogs tests running
# beside it.
PX_DIALOG_REFERENCE_DIR="Z:$out" PX_TEST_AREA=${PX_TEST_AREA:-dialogs_reference} "$PX_EMULATOR" "$build/bin/dialogs_tests.exe" \
  --gtest_brief=1 \
  --gtest_filter='CommentDialogs.JpegCommentRoundTrips*:CommentDialogs.PngCommentRoundTrips*:CommentRunning.*:ImageDialogsRunning.*' \
  || exit 1
status=0
fail() {
  echo "dialogs_comment: $*" >&2
  status=1
}
for f in commented.jpg uncommented.jpg commented.png running_commented.jpg running_uncommented.jpg \
  running_commented.png running_exif.jpg running_exif.txt running_misnamed_jpeg.jpg running_misnamed_png.png; do
  [ -f "$out/$f" ] || fail "$f was not written"
done
expected=$(printf '旅行の写真\n二行目' | iconv -f UTF-8 -t CP932)
for f in commented.jpg running_commented.jpg; do
  got=$(rdjpgcom -raw "$out/$f" | tr -d '\r')
  [ "$got" = "$expected" ] || fail "rdjpgcom reads another comment in $f: $(printf '%s' "$got" | od -c | head -3)"
  exiftool -n -s -DateTimeOriginal "$out/$f" | grep -q '2021:03:04 05:06:07' ||
    fail "exiftool no longer reads the shooting time of $f"
done
for f in uncommented.jpg running_uncommented.jpg; do
  [ -z "$(rdjpgcom "$out/$f")" ] || fail "the emptied comment is still in $f"
done
for f in commented.png running_commented.png; do
  check=$(pngcheck -v "$out/$f" 2>&1)
  grep -q 'No errors detected' <<<"$check" || fail "pngcheck: $check"
  # pngcheck warns between length and keyword that the text is not Latin-1: the comment is in
  # the system's code page, as the program's own reader expects.
  tr -d '\n' <<<"$check" | grep -Eq 'chunk tEXt at offset 0x[0-9a-f]+, length [0-9]+(:[^,]*)?, keyword: Comment' ||
    fail "pngcheck lists no tEXt Comment in $f: $check"
done
# Files named as the other format were rewritten in their own: a JPEG that was "photo.png" and a
# PNG that was "shot.jpg", each with the comment typed over the one it had.
misnamed=$(printf '新しいメモ new' | iconv -f UTF-8 -t CP932)
got=$(rdjpgcom -raw "$out/running_misnamed_jpeg.jpg" | tr -d '\r')
[ "$got" = "$misnamed" ] ||
  fail "rdjpgcom reads another comment in running_misnamed_jpeg.jpg: $(printf '%s' "$got" | od -c | head -3)"
check=$(pngcheck -v "$out/running_misnamed_png.png" 2>&1)
grep -q 'No errors detected' <<<"$check" || fail "pngcheck: $check"
[ "$(tr -d '\n' <<<"$check" | grep -Eo 'chunk tEXt at offset 0x[0-9a-f]+, length [0-9]+(:[^,]*)?, keyword: Comment' | wc -l)" = 1 ] ||
  fail "pngcheck does not list exactly one tEXt Comment in running_misnamed_png.png: $check"
[ -f "$out/running_created.jpg" ] || fail "running_created.jpg was not written"
created=$(rdjpgcom -raw "$out/running_created.jpg" | tr -d '\r')
[ "$created" = "$(printf '撮影メモ ABC' | iconv -f UTF-8 -t CP932)" ] ||
  fail "rdjpgcom reads another comment in the edit window's saved file: $(printf '%s' "$created" | od -c | head -3)"
exiftool -j -n "$out/running_exif.jpg" >"$out/running_exif.json" || fail "exiftool cannot read running_exif.jpg"
python3 "$(dirname "$0")/dialogs_exif_check.py" "$out/running_exif.txt" "$out/running_exif.json" ||
  fail "the Exif dialog's rows differ from exiftool's values"
exit $status
