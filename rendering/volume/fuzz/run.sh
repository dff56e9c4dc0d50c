#!/bin/sh
# Builds the libFuzzer harnesses of the TIFF and array readers with clang++ (address and
# undefined-behaviour sanitizers) and runs each for a while from the seed corpus.
#   rendering/volume/fuzz/run.sh [seconds per harness, default 120] [build folder]
# Crashing inputs are left as crash-* in the build folder; keep them under
# rendering/volume/tests/data/fuzz/ so that the tests replay them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
secs=${1:-120}
out=${2:-$root/build-fuzz}
mkdir -p "$out"
cxx=${CXX_FUZZ:-clang++}
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root"
srcs="$root/rendering/volume/TiffField.cpp $root/rendering/volume/TiffGrayScale.cpp \
      $root/foundation/BinaryStorage/BinaryStorage.cpp $root/platform/text/Text.cpp"
for h in tiff array; do
  $cxx $flags -o "$out/fuzz_$h" "$here/${h}_fuzzer.cpp" $srcs
  mkdir -p "$out/corpus_$h"
  cp "$here/corpus/$h"/* "$out/corpus_$h/" 2>/dev/null || true
  (cd "$out" && ./fuzz_$h -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 "corpus_$h")
done
