#!/usr/bin/env bash
# Plants six ways of breaking the layers, one at a time, in a copy of the
# working tree, and shows that each fails the build or the layering test:
#
#   1. clouds/ including a header of detrend/, its sibling;
#   2. plotting/ including a header of splines/ and calling into it;
#   3. dataset/ declaring a function of clouds/ by hand and calling it;
#   4. dataset/ including a clouds/ header by a relative path;
#   5. dataset/ including a plotting/ header in angle brackets;
#   6. a nested dataset/detail/peek.h including a clouds/ header.
#
# Not part of the test suite: it configures and builds the libraries once in
# its own copy (a few minutes), then rebuilds one file per plant.
#
# Usage: tests/layering/plant-violations.sh [scratch folder]
# Exit status 0 when every plant fails as it must.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:-$(mktemp -d)}
copy=$scratch/tree
rm -rf "$copy"
mkdir -p "$copy"
tar -C "$here" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
cmake -S "$copy" -B "$copy/build" -DCMAKE_BUILD_TYPE=Debug -DTAMBER_BENCHMARKS=OFF >/dev/null || exit 2
targets=(layer_check)
for layer in ground dataset splines plotting detrend clouds program; do targets+=("tamber_${layer}_alone"); done
echo "Building the libraries of the unplanted copy ..."
cmake --build "$copy/build" -j "$(nproc)" --target "${targets[@]}" >"$scratch/base.log" 2>&1 || {
  tail -n 30 "$scratch/base.log"; exit 2; }
"$copy/build/tests/layer_check" "$copy/build/layers.txt" "$copy" c++ nm >/dev/null || {
  echo "the unplanted copy does not pass the layering test"; exit 2; }

# plant <number> <description> <file> <text to add at its end>
status=0
plant() {
  local number=$1 what=$2 file=$3 text=$4
  cp "$copy/$file" "$scratch/saved"
  printf '%s\n' "$text" >>"$copy/$file"
  local build check
  if cmake --build "$copy/build" -j "$(nproc)" --target "${targets[@]}" >"$scratch/plant$number.log" 2>&1; then
    build="builds"
  else
    build="fails: $(grep -m1 -E 'error|undefined reference' "$scratch/plant$number.log" | sed "s|$copy/||g")"
  fi
  if check=$("$copy/build/tests/layer_check" "$copy/build/layers.txt" "$copy" c++ nm 2>&1); then
    check="passes"
  else
    check="fails: $(printf '%s\n' "$check" | grep -v -m1 '^$' | sed "s|$copy/||g")"
  fi
  echo "Plant $number, $what:"
  echo "  build:         $build"
  echo "  layering test: $check"
  if [[ $build == builds && $check == passes ]]; then
    echo "  NOT CAUGHT"
    status=1
  fi
  cp "$scratch/saved" "$copy/$file"
}

plant 1 "clouds/cloud_build.cpp includes detrend/spline_detrend.h" clouds/cloud_build.cpp \
  '#include "detrend/spline_detrend.h"'
plant 2 "plotting/plotseries.cpp includes splines/bandwidth.h and calls sb1bw2p" plotting/plotseries.cpp \
  '#include "splines/bandwidth.h"
namespace tamber { double plantedBandwidth() { return sb1bw2p(10.0f); } }'
plant 3 "dataset/loader.cpp declares a clouds function and calls it" dataset/loader.cpp \
  '#include <span>
namespace tamber {
void amstd(int lmax, int l, std::span<float> x, float& mean, float& stdDev, int iop);
void plantedCall(std::span<float> x) { float m = 0, s = 0; amstd(1, 1, x, m, s, 0); }
}'
plant 4 "dataset/loader.cpp includes \"../clouds/cloud_types.h\"" dataset/loader.cpp \
  '#include "../clouds/cloud_types.h"'
plant 5 "dataset/loader.cpp includes <plotting/plot_device.h>" dataset/loader.cpp \
  '#include <plotting/plot_device.h>'
mkdir -p "$copy/dataset/detail"
printf '#pragma once\n#include "clouds/dotcloud.h"\n' >"$copy/dataset/detail/peek.h"
plant 6 "dataset/detail/peek.h includes clouds/dotcloud.h, and dataset/loader.cpp includes it" dataset/loader.cpp \
  '#include "detail/peek.h"'
rm -r "$copy/dataset/detail"
exit "$status"
