#!/usr/bin/env bash
# Creates the project's Wine prefix once: Japanese locale, the UI face "MS UI Gothic"
# substituted by the installed IPA Gothic font, no add-on installers. A test area's own prefix
# (PX_TEST_AREA) is a copy of it, made once: copying takes a second where a boot takes many.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
area_prefix=$WINEPREFIX
template=$PX_WINE_TEMPLATE
mkdir -p "$(dirname "$template")"
(
  exec 9>"$template.lock"
  flock 9
  [ -f "$template/.px-ready" ] && exit 0
  export WINEPREFIX=$template
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  for face in "MS UI Gothic" "MS Gothic" "MS PGothic" "ＭＳ ゴシック" "ＭＳ Ｐゴシック"; do
    wine reg add "$key" /v "$face" /d "IPAGothic" /f >/dev/null 2>&1
  done
  wineserver -w
  touch "$WINEPREFIX/.px-ready"
)
"$(dirname "$0")/wine-test-printer.sh" "$template"
[ "$area_prefix" = "$template" ] && exit 0
mkdir -p "$(dirname "$area_prefix")"
exec 9>"$area_prefix.lock"
flock 9
if [ ! -f "$area_prefix/.px-ready" ]; then
  # The template's registry is complete on disk once it is ready (its server saved it); a copy
  # made under another name first and then renamed is never seen half made.
  # The system folders' libraries and programs, nine tenths of a prefix, are only ever read:
  # they stay shared with the template as hard links, so that eight areas do not take eight
  # times its space. Every other file is a copy of its own, since Wine and the tests rewrite
  # some in place (win.ini, the printer's files).
  rm -rf "$area_prefix" "$area_prefix.new"
  cp -a --link "$template" "$area_prefix.new"
  (cd "$template" && find . -type f ! \( \( -path './drive_c/windows/system32/*' \
    -o -path './drive_c/windows/syswow64/*' \) ! -path '*/spool/*' \( -name '*.dll' \
    -o -name '*.exe' -o -name '*.drv' -o -name '*.sys' \) \) -print0 |
    xargs -0 -r cp -a --remove-destination --parents -t "$area_prefix.new")
  mv "$area_prefix.new" "$area_prefix"
fi
# An area's display has no window manager, and Wine waits two seconds at every window it
# hides for a window manager to let go of it: an area's windows are never handed to one.
if [ ! -f "$area_prefix/.px-unmanaged" ]; then
  WINEPREFIX=$area_prefix wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  WINEPREFIX=$area_prefix wineserver -w
  touch "$area_prefix/.px-unmanaged"
fi
exec "$(dirname "$0")/wine-test-printer.sh" "$area_prefix"
