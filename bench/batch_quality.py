#!/usr/bin/python3
"""The batch conversion on one core beside its peers: time, output size and fidelity.

Usage: batch_quality.py PHOTOS BENCH_JSON WINE_LOG SIDE=FOLDER...

PHOTOS holds the generated photos the sides converted (photo1000.jpg on); BENCH_JSON is the
native batch bench's output, whose BM_BatchPhotosLongSide800 case timed the native pipeline,
vipsthumbnail and mogrify on one core over the same photos; WINE_LOG is the Windows harness's
output, with the program's own run under Wine on the same core. Each SIDE=FOLDER names a side
(wine, native, vipsthumbnail, mogrify) and the folder of its outputs, one JPEG per photo under
the photo's name.

Fidelity is the PSNR of each output against a float reference of the same size: the photo
decoded, each channel taken to 32-bit float and reduced with Lanczos-3 in float arithmetic
(Pillow's resampling of mode "F" images), clipped to 0..255; RGB, mean over the photos.
"""
import json
import math
import os
import re
import sys
from array import array
from multiprocessing import Pool

from PIL import Image, ImageMath

LABELS = {
    "wine": "the program under Wine",
    "native": "native pipeline",
    "vipsthumbnail": "vipsthumbnail",
    "mogrify": "mogrify",
}


def band_squared_error(reference, output):
    diff = ImageMath.eval("(a - b) * (a - b)", a=reference, b=output)
    return sum(array("f", diff.tobytes()))


def photo_errors(job):
    """Per side: (PSNR of this photo's output, output bytes), or None where it has none."""
    photo, outputs = job
    source = Image.open(photo)
    source.load()
    bands = [b.convert("F") for b in source.convert("RGB").split()]
    references = {}
    result = {}
    for side, path in outputs.items():
        if path is None:
            result[side] = None
            continue
        out = Image.open(path)
        out.load()
        out = out.convert("RGB")
        if out.size not in references:
            references[out.size] = [
                ImageMath.eval("min(max(a, 0), 255)", a=b.resize(out.size, Image.LANCZOS)) for b in bands
            ]
        squared = sum(
            band_squared_error(r, o.convert("F")) for r, o in zip(references[out.size], out.split())
        )
        mse = squared / (3 * out.size[0] * out.size[1])
        psnr = 10 * math.log10(255 * 255 / mse) if mse > 0 else float("inf")
        result[side] = (psnr, os.path.getsize(path), out.size)
    return result


def output_of(folder, stem):
    for name in (stem + ".jpg", stem + ".jpeg", stem + ".JPG"):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return path
    return None


def main():
    photos_dir, bench_json, wine_log = sys.argv[1:4]
    sides = dict(arg.split("=", 1) for arg in sys.argv[4:])
    times = {}
    try:
        with open(bench_json) as f:
            for b in json.load(f).get("benchmarks", []):
                if b.get("name", "").startswith("BM_BatchPhotosLongSide800") and not b.get("error_occurred"):
                    for side in ("vipsthumbnail", "mogrify"):
                        if side + "_ms" in b:
                            times[side] = b[side + "_ms"] / 1000
                    if "ours_ms" in b:
                        times["native"] = b["ours_ms"] / 1000
    except (OSError, ValueError):
        pass
    try:
        with open(wine_log) as f:
            for line in f:
                m = re.match(r"batch run of (\d+) photos \(JPEG, long side \d+\): ([0-9.]+) s", line)
                if m:
                    times["wine"] = float(m.group(2))
    except OSError:
        pass

    stems = sorted(
        os.path.splitext(n)[0] for n in os.listdir(photos_dir) if re.match(r"photo\d+\.jpg$", n)
    )
    stems = [s for s in stems if any(output_of(folder, s) for folder in sides.values())]
    if not stems:
        print("batch conversion on one core: no outputs to compare")
        return 1
    jobs = [
        (os.path.join(photos_dir, s + ".jpg"), {side: output_of(folder, s) for side, folder in sides.items()})
        for s in stems
    ]
    with Pool(len(os.sched_getaffinity(0))) as pool:
        per_photo = pool.map(photo_errors, jobs)

    size = None
    rows = []
    for side in sides:
        found = [p[side] for p in per_photo if p[side] is not None]
        if len(found) != len(stems):
            rows.append((side, None, None, None, len(found)))
            continue
        size = size or found[0][2]
        psnr = sum(f[0] for f in found) / len(found)
        megabytes = sum(f[1] for f in found) / 1e6
        rows.append((side, times.get(side), megabytes, psnr, len(found)))

    print(
        "batch conversion of %d photos of 4000 x 3000 to JPEG (long side 800, %s), one core each"
        % (len(stems), "x".join(map(str, size)) if size else "?")
    )
    print("%-24s %9s %14s %10s %10s" % ("side", "time s", "ms per photo", "output MB", "PSNR dB"))
    for side, seconds, megabytes, psnr, count in rows:
        if megabytes is None:
            print("%-24s outputs for %d of %d photos" % (LABELS.get(side, side), count, len(stems)))
            continue
        time_text = "%9.2f %14.1f" % (seconds, 1000 * seconds / count) if seconds else "%9s %14s" % ("-", "-")
        print("%-24s %s %10.2f %10.2f" % (LABELS.get(side, side), time_text, megabytes, psnr))
    print("PSNR: against a float Lanczos-3 reduction of each photo, RGB, mean over the photos.")

    def ratio(a, b):
        return "%.2f" % (times[a] / times[b]) if times.get(a) and times.get(b) else "-"

    print(
        "vipsthumbnail/ours under Wine %s (goal at least 1.0); mogrify/ours under Wine %s; "
        "ours under Wine/native %s (goal at most 1.25)"
        % (ratio("vipsthumbnail", "wine"), ratio("mogrify", "wine"), ratio("wine", "native"))
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
