#!/usr/bin/env bash
# Builds and runs the libFuzzer target of the JSON read from outside and of the simulated
# Resolve's state file (not part of the normal build).
#   fuzz/construire_json.sh         build only, into build/fuzz/fuzz_json
#   fuzz/construire_json.sh 300     build, then fuzz for 300 seconds on fuzz/corpus_json
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fuzz"
objets="$out/objets_json"
rm -rf "$objets"
mkdir -p "$objets"
drapeaux=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -I"$root/src")
# The reading and the state file's reader and writer, with what they call.
sources=("$root/src/ostravel/fondation/lecture_json.cpp" "$root/src/ostravel/fondation/ecriture_atomique.cpp"
  "$root/src/ostravel/fondation/verrou_fichier.cpp" "$root/src/ostravel/fondation/nombres.cpp" "$root/src/ostravel/fondation/deplacement_sur.cpp"
  "$root/src/ostravel/resolve/simulateur_fichier.cpp" "$root/src/ostravel/resolve/valeur.cpp")
# Two compilers at a time.
printf '%s\n' "${sources[@]}" | xargs -P2 -I{} bash -c '
  src="$1"; shift; objets="$1"; shift
  obj="$objets/$(echo "$src" | sed "s|.*/src/||; s|/|_|g").o"
  clang++ "$@" -c "$src" -o "$obj"' _ {} "$objets" "${drapeaux[@]}"
clang++ "${drapeaux[@]}" -fsanitize=fuzzer "$root/fuzz/fuzz_json.cpp" "$objets"/*.o -lfmt -lpthread \
  -o "$out/fuzz_json"
if [[ $# -ge 1 ]]; then
  mkdir -p "$out/corpus_json"
  # The committed seeds stay small; what the run learns goes to the build tree.
  "$out/fuzz_json" -max_total_time="$1" -max_len=65536 -rss_limit_mb=1024 -timeout=5 \
    -artifact_prefix="$out/" "$out/corpus_json" "$root/fuzz/corpus_json"
fi
