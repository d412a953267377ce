# Sourced by the comparison scripts: finds the shared peer-tool kit, installs
# the peer tools from Debian when missing (needs root), and makes the kit's
# 12-megapixel test data in a work folder of ours (the kit's own folder is
# read-only). Sets: root, work, vortana, D (data), O (outputs).
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
peers=${VORTANA_PEERS:-$root/../shared/peers}
work=$root/build/bench-peers
vortana=$root/build/bin/vortana

[ -x "$vortana" ] || { echo "build first: ./test or scripts/build build" >&2; exit 2; }
[ -f "$peers/make_data.py" ] || { echo "peer kit not found at $peers (set VORTANA_PEERS)" >&2; exit 2; }
if ! command -v convert-im6.q16 >/dev/null || ! command -v ffmpeg >/dev/null || ! command -v cjpeg >/dev/null \
   || [ ! -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf ]; then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    imagemagick ffmpeg libjpeg-turbo-progs python3-numpy python3-pil fonts-dejavu-core
fi
mkdir -p "$work"
cp "$peers/make_data.py" "$peers/bench.py" "$peers/pil_lut.py" "$peers/im_chain.sh" "$work/"
[ -f "$work/data/in.jpg" ] || /usr/bin/python3 "$work/make_data.py"
# Our LUT images hold the table as 8 × 8 tiles (tile = blue, column = red,
# row = green); the kit's Hald image holds it in raster order. Same table.
[ -f "$work/data/tiles64.png" ] || /usr/bin/python3 - "$work/data" <<'PY'
import sys, numpy as np
from PIL import Image
d = sys.argv[1]
hald = np.asarray(Image.open(d + "/hald8.png").convert("RGB")).reshape(64, 64, 64, 3)  # [b][g][r]
tiles = hald.reshape(8, 8, 64, 64, 3).transpose(0, 2, 1, 3, 4).reshape(512, 512, 3)
Image.fromarray(tiles).save(d + "/tiles64.png")
PY
export D="$work/data" O="$work/out"
mkdir -p "$O"
