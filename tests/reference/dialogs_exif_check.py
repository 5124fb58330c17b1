"""Compares the twelve lines the Exif dialog copied ("label:value", LF) with the values
`exiftool -n -j` reads from the same file, formatted as the dialog's rows are described.

usage: dialogs_exif_check.py COPIED.txt EXIFTOOL.json
"""
import json
import sys

PROGRAMS = ['マニュアル', 'プログラムAE', '絞り優先AE', 'シャッター速度優先AE', '低速プログラムAE',
            '高速プログラムAE', 'ポートレートモード', '風景モード']
METERING = ['平均測光', '中央重点測光', 'スポット測光', '多点スポット測光', '分割測光', '部分測光']


def one_decimal(value):
    return '%.1f' % value


def exposure(seconds):
    if seconds >= 1:
        return ('%d' % seconds if seconds == int(seconds) else one_decimal(seconds)) + '秒'
    return '1/%d秒' % round(1 / seconds)


def table(values, index):
    return values[index - 1] if 1 <= index <= len(values) else ''


def main():
    text = open(sys.argv[1], encoding='utf-8').read()
    lines = text.split('\n')
    problems = []
    if lines[-1] != '' or len(lines) != 13 or '\r' in text:
        problems.append('not twelve LF-ended lines: %r' % text)
    rows = [line.split(':', 1) for line in lines[:-1]]
    ref = json.load(open(sys.argv[2]))[0]
    want = [
        ('メーカー', str(ref.get('Make', ''))),
        ('機種', str(ref.get('Model', ''))),
        ('シャッター', exposure(ref['ExposureTime']) if 'ExposureTime' in ref else ''),
        ('絞り値', one_decimal(ref['FNumber']) if 'FNumber' in ref else ''),
        ('露出制御', table(PROGRAMS, ref.get('ExposureProgram', 0))),
        ('ISO感度', str(ref['ISO']) if ref.get('ISO') else ''),
        ('露出補正', one_decimal(ref['ExposureCompensation']) if 'ExposureCompensation' in ref else ''),
        ('測光方式', table(METERING, ref.get('MeteringMode', 0))),
        ('フラッシュ', 'ON' if ref.get('Flash', 0) & 1 else 'OFF'),
        ('焦点距離', (one_decimal(ref['FocalLength']) if 'FocalLength' in ref else '') + 'mm'),
        # exiftool -n gives the maximum aperture as an f-number, 2^(APEX / 2).
        ('開放Ｆ値', one_decimal(ref['MaxApertureValue']) if 'MaxApertureValue' in ref else ''),
        ('撮影日時', ref.get('DateTimeOriginal', '')),
    ]
    for got, expected in zip(rows, want):
        if got != list(expected):
            problems.append('ours %r, exiftool %r' % (got, expected))
    for p in problems:
        print('dialogs_exif_check: ' + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
