#!/bin/sh
# Peak memory and wall time of `vortana render` (one look) and
# `vortana apply-lut` (64-step table) on 12, 49 and 100-megapixel JPEGs.
# The larger pictures are the kit's 12-megapixel photo enlarged (49 MP,
# 6048 × 8064) and tiled (100 MP, 8640 × 11520), made once with djpeg and
# cjpeg into the work folder.
#
#   bench/render-memory.sh [RUNS]
set -e
runs=${1:-3}
. "$(dirname "$0")/peer-kit.sh"

if [ ! -f "$D/in49.jpg" ]; then
  djpeg "$D/in.jpg" > "$work/in12.ppm"
  /usr/bin/python3 - "$work/in12.ppm" "$work" <<'PY'
import sys
src = open(sys.argv[1], "rb").read()
magic, size, depth, data = src.split(b"\n", 3)
w, h = map(int, size.split())
def row(W, y):
    line = data[(y % h) * 3 * w:(y % h + 1) * 3 * w]
    return (line * (W // w + 1))[:3 * W]
# 49 MP: every pixel doubled both ways; 100 MP: the photo tiled.
with open(sys.argv[2] + "/in49.ppm", "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (2 * w, 2 * h))
    for y in range(h):
        line = data[y * 3 * w:(y + 1) * 3 * w]
        wide = b"".join(line[3 * x:3 * x + 3] * 2 for x in range(w))
        out.write(wide + wide)
with open(sys.argv[2] + "/in100.ppm", "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (8640, 11520))
    for y in range(11520):
        out.write(row(8640, y))
PY
  cjpeg -quality 90 "$work/in49.ppm" > "$D/in49.jpg"
  cjpeg -quality 90 "$work/in100.ppm" > "$D/in100.jpg"
  rm -f "$work/in12.ppm" "$work/in49.ppm" "$work/in100.ppm"
fi

/usr/bin/python3 - "$vortana" "$D" "$O" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
vortana, d, o, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def run(args):
    t0 = time.monotonic()
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    return time.monotonic() - t0, ru.ru_maxrss / 1024.0, status
for name, size in (("in.jpg", "12 MP"), ("in49.jpg", "49 MP"), ("in100.jpg", "100 MP")):
    for command, args in (
        ("render", [vortana, "render", "-y", f"{d}/{name}", "--look", "0", "--dust", "1", "-o", f"{o}/mem_render.jpg"]),
        ("apply-lut", [vortana, "apply-lut", "-y", f"{d}/lut64.cube", f"{d}/{name}", "-o", f"{o}/mem_lut.jpg"]),
    ):
        results = [run(args) for _ in range(runs)]
        if any(status != 0 for _, _, status in results):
            print(f"{command:9s} {size:6s} failed")
            continue
        wall = statistics.median(r[0] for r in results)
        peak = max(r[1] for r in results)
        print(f"{command:9s} {size:6s} wall {wall:6.3f} s  peak {peak:6.1f} MB")
PY
