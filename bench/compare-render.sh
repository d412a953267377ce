#!/bin/sh
# Whole-process timing of `vortana render` (decode, set-up, the look chain,
# encode) on a 12-megapixel JPEG, side by side with the codec floor
# (djpeg | cjpeg -quality 90) and the ImageMagick command that approximates
# the same chain (the peer kit's im_chain.sh: grain, hald-clut, tone, a
# radial blur, vignette, screen and multiply composites, text), with both
# cores, in one run on this machine.
#
#   bench/compare-render.sh [RUNS]
set -e
runs=${1:-5}
shift $(( $# > 0 ? 1 : 0 ))
. "$(dirname "$0")/peer-kit.sh"

cat > "$work/commands.txt" <<CMDS
floor_tj	djpeg "\$D/in.jpg" | cjpeg -quality 90 > "\$O/floor_tj.jpg"
vortana_render	exec $vortana render -y "\$D/in.jpg" --look 0 --dust 1 -o "\$O/vortana_render.jpg"
chain_im_2t	exec env OMP_NUM_THREADS=4 MAGICK_THREAD_LIMIT=4 sh "\$A/im_chain.sh"
CMDS
cat > "$work/pairs.txt" <<PAIRS
vortana_render floor_tj $runs
vortana_render chain_im_2t 3
PAIRS
/usr/bin/python3 "$work/bench.py" "$@"
