#!/usr/bin/env bash
# Builds and runs the libFuzzer target of the repair (not part of the normal build).
#   fuzz/construire.sh            build only, into build/fuzz/fuzz_atomes
#   fuzz/construire.sh 300        build, then fuzz for 300 seconds on fuzz/corpus
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" -DVIRELINE_SHARED_DIR="\"$root/../shared\"" \
  "$root/fuzz/fuzz_atomes.cpp" \
  "$root"/src/ostravel/reparation/*.cpp "$root/src/ostravel/fichier_brut.cpp" \
  "$root/src/ostravel/ffmpeg.cpp" "$root/src/ostravel/processus.cpp" "$root/src/ostravel/paths.cpp" \
  "$root/src/ostravel/systeme.cpp" \
  -lfmt -lavcodec -lavutil -o "$out/fuzz_atomes"
if [[ $# -ge 1 ]]; then
  mkdir -p "$out/corpus"
  # The committed seeds stay small; what the run learns goes to the build tree.
  "$out/fuzz_atomes" -max_total_time="$1" -max_len=20000 -rss_limit_mb=1024 -timeout=5 \
    -artifact_prefix="$out/" "$out/corpus" "$root/fuzz/corpus"
fi
