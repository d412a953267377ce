#!/bin/sh
# tests/fuzz/run.sh BUILD SECONDS [TARGET...]: runs each fuzz target (all by
# default) for SECONDS on a copy of its committed corpus, so that the inputs
# a run adds stay out of the repository. A crash leaves its input in BUILD as
# fuzz-crash-TARGET-*, and the run stops with an error.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=${*:-decryptor cube metadata jpeg png heif webp tiff}
for target in $targets; do
  work="$build/fuzz-corpus/$target"
  rm -rf "$work"
  mkdir -p "$work"
  cp "$here/corpus/$target/"* "$work/"
  log="$build/fuzz-$target.log"
  echo "fuzz: $target for $seconds s on $(ls "$work" | wc -l) inputs"
  if ! LSAN_OPTIONS="suppressions=$here/../lsan.supp" "$build/bin/vortana_fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-crash-$target-" "$work" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $target failed; the input is $build/fuzz-crash-$target-*" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::(number_of_executed_units|peak_rss_mb)' "$log" | sed "s/^/  /"
done
