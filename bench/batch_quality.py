#!/usr/bin/python3
"""The batch conversion on one core beside its peers: time, output size and fidelity.

Usage: batch_quality.py PHOTOS BENCH_JSON WINE_LOG SIDE=FOLDER...

PHOTOS holds the generated photos the sides converted (photo1000.jpg on); BENCH_JSON is the
native batch bench's output, whose BM_BatchPhotosLongSide800 case timed the native pipeline,
vipsthumbnail and mogrify on one processor over the same photos; WINE_LOG is the Windows
harness's output, with the program's own run under Wine on the same processor. Each side's
processor time is given beside its elapsed time: on a processor that other work shares, it is
what the side would take on a machine of its own. Each SIDE=FOLDER names a side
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


def read_times(bench_json, wine_log):
    """Per side: (elapsed seconds, processor seconds), each the fastest of its passes."""
    times = {}
    try:
        with open(bench_json) as f:
            for b in json.load(f).get("benchmarks", []):
                if not b.get("name", "").startswith("BM_BatchPhotosLongSide800") or b.get("error_occurred"):
                    continue
                for side, prefix in (("native", "ours"), ("vipsthumbnail", "vipsthumbnail"), ("mogrify", "mogrify")):
                    if prefix + "_ms" in b and prefix + "_cpu_ms" in b:
                        times[side] = (b[prefix + "_ms"] / 1000, b[prefix + "_cpu_ms"] / 1000)
    except (OSError, ValueError):
        pass
    try:
        with open(wine_log) as f:
            for line in f:
                m = re.match(r"batch run of \d+ photos \(JPEG, long side \d+\): ([0-9.]+) s, processor ([0-9.]+) s", line)
                if m:
                    times["wine"] = (float(m.group(1)), float(m.group(2)))
    except OSError:
        pass
    return times


def main():
    photos_dir, bench_json, wine_log = sys.argv[1:4]
    sides = dict(arg.split("=", 1) for arg in sys.argv[4:])
    times = read_times(bench_json, wine_log)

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
            rows.append((side, None, None, len(found)))
            continue
        size = size or found[0][2]
        psnr = sum(f[0] for f in found) / len(found)
        megabytes = sum(f[1] for f in found) / 1e6
        rows.append((side, megabytes, psnr, len(found)))

    print(
        "batch conversion of %d photos of 4000 x 3000 to JPEG (long side 800, %s), each side on one processor"
        % (len(stems), "x".join(map(str, size)) if size else "?")
    )
    print(
        "%-24s %9s %12s %14s %10s %8s"
        % ("side", "elapsed s", "processor s", "ms per photo", "output MB", "PSNR dB")
    )
    for side, megabytes, psnr, count in rows:
        label = LABELS.get(side, side)
        if megabytes is None:
            print("%-24s outputs for %d of %d photos" % (label, count, len(stems)))
            continue
        if side in times:
            wall, cpu = times[side]
            time_text = "%9.2f %12.2f %14.1f" % (wall, cpu, 1000 * cpu / count)
        else:
            time_text = "%9s %12s %14s" % ("-", "-", "-")
        print("%-24s %s %10.2f %8.2f" % (label, time_text, megabytes, psnr))
    print(
        "Elapsed and processor time: the fastest of the passes; ms per photo of processor time. "
        "PSNR: against a float Lanczos-3 reduction of each photo, RGB, mean over the photos."
    )

    def ratio(a, b):
        if a not in times or b not in times:
            return "-"
        return "%.2f (processor time), %.2f (elapsed)" % (times[a][1] / times[b][1], times[a][0] / times[b][0])

    print("vipsthumbnail / ours under Wine:  %s; the goal is at least 1.0" % ratio("vipsthumbnail", "wine"))
    print("mogrify / ours under Wine:        %s" % ratio("mogrify", "wine"))
    print("ours under Wine / native:         %s; the goal is at most 1.25" % ratio("wine", "native"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
