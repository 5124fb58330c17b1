#!/usr/bin/env bash
# Gives the Wine prefix named by $1 (in the environment of scripts/wine-env.sh) a default
# printer that prints to a file: Wine's PostScript driver with a minimal A4, 300 dpi PPD, whose
# port is the file C:\px-printer\output.ps of the prefix. Every job replaces that file, so the
# tests can count and rasterise the pages a program printed. Done once per prefix, also for
# prefixes made before the printer existed.
set -euo pipefail
export WINEPREFIX=$1
[ -f "$WINEPREFIX/.px-test-printer" ] && exit 0
exec 8>"$WINEPREFIX.printer-lock"
flock 8
[ -f "$WINEPREFIX/.px-test-printer" ] && exit 0
printer="Pexaron Test Printer"
drive_c=$WINEPREFIX/drive_c
mkdir -p "$drive_c/px-printer"
for arch in x64 w32x86; do
  dir=$drive_c/windows/system32/spool/drivers/$arch/3
  mkdir -p "$dir"
  cat >"$dir/pxtest.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PXTEST.PPD"
*Manufacturer: "Test"
*Product: "(Test Printer)"
*ModelName: "Test Printer"
*ShortNickName: "Test Printer"
*NickName: "Test Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*DefaultResolution: 300dpi
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 18 577 824"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
PPD
done
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
{
  printf 'REGEDIT4\r\n\r\n'
  for env in "Windows x64" "Windows NT x86"; do
    printf '[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Environments\\%s\\Drivers\\Version-3\\%s]\r\n' "$env" "$printer"
    printf '"Configuration File"="wineps.drv"\r\n"Data File"="pxtest.ppd"\r\n"Driver"="wineps.drv"\r\n'
    printf '"Help File"=""\r\n"Dependent Files"=hex(7):00,00\r\n"Monitor"=""\r\n"Datatype"="RAW"\r\n"Version"=dword:00000003\r\n\r\n'
  done
  printf '[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers\\%s]\r\n' "$printer"
  printf '"Name"="%s"\r\n"Port"="C:\\\\px-printer\\\\output.ps"\r\n"Printer Driver"="%s"\r\n' "$printer" "$printer"
  printf '"Attributes"=dword:00000040\r\n"Datatype"="RAW"\r\n"Print Processor"="winprint"\r\n"Priority"=dword:00000001\r\n"Status"=dword:00000000\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows]\r\n'
  printf '"Device"="%s,winspool,C:\\\\px-printer\\\\output.ps"\r\n\r\n' "$printer"
} >"$reg"
wine regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
wineserver -w
touch "$WINEPREFIX/.px-test-printer"
