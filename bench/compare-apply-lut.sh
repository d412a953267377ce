#!/bin/sh
# Whole-process timing of `vortana apply-lut` on a 12-megapixel JPEG with a
# 64-step table, side by side with the codec floor (djpeg | cjpeg -quality 90)
# and the peer tools that apply the same table (ffmpeg lut3d, ImageMagick
# -hald-clut, Pillow Color3DLUT), in one run on this machine.
#
#   bench/compare-apply-lut.sh [RUNS]
#
# Uses the shared peer-tool kit (its data generator and timing harness):
# VORTANA_PEERS points at it (default ../shared/peers beside the checkout).
# Installs the peer tools from Debian when missing (needs root).
set -e
runs=${1:-7}
. "$(dirname "$0")/peer-kit.sh"

cat > "$work/commands.txt" <<CMDS
floor_tj	djpeg "\$D/in.jpg" | cjpeg -quality 90 > "\$O/floor_tj.jpg"
vortana_tiles	exec $vortana apply-lut -y "\$D/tiles64.png" "\$D/in.jpg" -o "\$O/vortana_tiles.jpg"
vortana_cube	exec $vortana apply-lut -y "\$D/lut64.cube" "\$D/in.jpg" -o "\$O/vortana_cube.jpg"
lut_ff_tri	exec ffmpeg -v error -y -i "\$D/in.jpg" -vf "lut3d=file=\$D/lut64.cube:interp=trilinear" -pix_fmt yuvj420p -frames:v 1 -update 1 -q:v 2 "\$O/lut_ff_tri.jpg"
lut_im_hald	exec convert-im6.q16 "\$D/in.jpg" "\$D/hald8.png" -hald-clut -quality 90 "\$O/lut_im.jpg"
lut_pil	exec /usr/bin/python3 "\$A/pil_lut.py" "\$D/in.jpg" "\$D/hald8.png" "\$O/lut_pil.jpg"
CMDS
cat > "$work/pairs.txt" <<PAIRS
vortana_tiles floor_tj $runs
vortana_cube floor_tj $runs
vortana_tiles lut_ff_tri $runs
vortana_tiles lut_pil $runs
vortana_tiles lut_im_hald 3
PAIRS
/usr/bin/python3 "$work/bench.py"

# The outputs agree with the exact float reference of the kit; the PNG
# output shows the table's own accuracy without the JPEG re-encode.
"$vortana" apply-lut -y "$work/data/tiles64.png" "$work/data/in.jpg" -o "$work/out/vortana_tiles.png"
/usr/bin/python3 - "$work" <<'PY'
import sys, numpy as np
from PIL import Image
w = sys.argv[1]
ref = np.asarray(Image.open(w + "/data/ref_lut.png").convert("RGB"), np.float64)
for name in ["vortana_tiles.png", "vortana_tiles.jpg", "vortana_cube.jpg", "lut_ff_tri.jpg", "lut_im.jpg", "lut_pil.jpg"]:
    try:
        out = np.asarray(Image.open(f"{w}/out/{name}").convert("RGB"), np.float64)
    except FileNotFoundError:
        continue
    mse = np.mean((out - ref) ** 2)
    print(f"{name:18s} PSNR vs exact reference: {10 * np.log10(255 ** 2 / mse):5.1f} dB")
PY
