#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks what it holds and declares, unpacks it
# into a scratch root and runs the installed executable there: help, diagnostic, and a sort
# of a generated card whose clips its workers analyse.
#   tests/paquet/paquet_deb.sh BUILD_DIR VERSION
set -euo pipefail
build="$1" version="$2"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vireline_paquet_XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
echecs=0
echec() {
  echo "ÉCHEC : $*" >&2
  echecs=$((echecs + 1))
}
contient() {  # TEXT NEEDLE WHAT
  if [[ "$1" != *"$2"* ]]; then echec "$3 : « $2 » absent"; fi
}

# The package, from the install rules of the build tree (no compilation here).
cpack --config "$build/CPackConfig.cmake" -B "$scratch/sortie" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
deb="$scratch/sortie/vireline_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || { ls -R "$scratch/sortie" >&2; echo "ÉCHEC : pas de paquet $deb" >&2; exit 1; }
taille=$(stat -c %s "$deb")
echo "paquet : $(basename "$deb"), $((taille / 1024 / 1024)) Mio"
((taille < 40 * 1024 * 1024)) || echec "le paquet fait $taille octets (40 Mio au plus)"

# What it declares: its name, the libraries' packages found by dpkg-shlibdeps, ffmpeg.
info="$(dpkg-deb --info "$deb")"
contient "$info" "Package: vireline" "dpkg-deb --info"
contient "$info" "Version: $version" "dpkg-deb --info"
contient "$info" "Section: video" "dpkg-deb --info"
depends="$(dpkg-deb --field "$deb" Depends)"
for dependance in ffmpeg libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libavcodec libopencv-dnn libzip; do
  contient "$depends" "$dependance" "Depends"
done

# What it holds: everything under /usr, the program, its data, its desktop entry.
contenu="$(dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')"
hors_usr="$(grep -v -E '^\./(usr/.*)?$' <<<"$contenu" || true)"
[[ -z "$hors_usr" ]] || echec "fichiers hors de /usr : $hors_usr"
for fichier in usr/bin/vireline usr/share/vireline/ui/index.html usr/share/vireline/data/modele_mariage.json \
  usr/share/vireline/data/modele_conference.json usr/share/vireline/data/resolve/pont_resolve.py \
  usr/share/vireline/data/premiere/CSXS/manifest.xml usr/share/vireline/data/couleur/modele_calque.xml \
  "usr/share/vireline/data/luts/Vireline vlog.cube" usr/share/applications/vireline.desktop \
  usr/share/icons/hicolor/scalable/apps/vireline.svg usr/share/man/man1/vireline.1.gz; do
  grep -q -x -F "./$fichier" <<<"$contenu" || echec "le paquet ne contient pas /$fichier"
done

racine="$scratch/racine"
dpkg -x "$deb" "$racine"
exe="$racine/usr/bin/vireline"
desktop-file-validate "$racine/usr/share/applications/vireline.desktop" || echec "entrée de bureau invalide"
bureau="$(cat "$racine/usr/share/applications/vireline.desktop")"
contient "$bureau" "MimeType=inode/directory;" "entrée de bureau"
contient "$bureau" "Exec=vireline --fenetre %f" "entrée de bureau"
if file "$exe" | grep -q "not stripped"; then echec "l'exécutable n'est pas dépouillé de ses symboles"; fi
man="$(zcat "$racine/usr/share/man/man1/vireline.1.gz")"
contient "$man" ".TH VIRELINE 1" "page de manuel"
contient "$man" '\-\-diagnostic' "page de manuel"

# Run from the installed layout, in a home and data folder of its own; the models' download
# address answers nothing, so that nothing reaches out and a missing model fails at once.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" VIRELINE_MODELES_URL="https://127.0.0.1:9/"
mkdir -p "$HOME"
aide="$("$exe" --help 2>/dev/null)" || echec "vireline --help a échoué"
contient "$aide" "--diagnostic" "vireline --help"

# The diagnostic reads the wedding model from /usr/share/vireline/data. Without that file in
# the unpacked root it must fail: the data is read from the installed layout, not from the
# source tree this executable was built in.
diagnostic="$(VIRELINE_RESOLVE=simulateur "$exe" --diagnostic 2>&1 || true)"
contient "$diagnostic" "diagnostic OK      outils ffmpeg et ffprobe" "vireline --diagnostic"
contient "$diagnostic" "diagnostic OK      modèle de séquences de mariage" "vireline --diagnostic"
contient "$diagnostic" "lu dans $racine/usr/share/vireline/data/modele_conference.json" "vireline --diagnostic"
mv "$racine/usr/share/vireline/data/modele_mariage.json" "$scratch/modele_mariage.json"
sans_modele="$(VIRELINE_RESOLVE=simulateur "$exe" --diagnostic 2>&1 || true)"
contient "$sans_modele" "diagnostic ÉCHEC   modèle de séquences de mariage : Modèle de séquences introuvable : \
$racine/usr/share/vireline/data/modele_mariage.json." "diagnostic sans le modèle installé"
mv "$scratch/modele_mariage.json" "$racine/usr/share/vireline/data/modele_mariage.json"

# A card of three generated clips, sorted by the installed program and its workers.
carte="$scratch/carte/DCIM"
mkdir -p "$carte"
clip() {  # NAME FILTER
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$2" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$carte/$1"
}
clip "C0001.MP4" "testsrc2=size=320x240:rate=25,noise=alls=8:allf=t"
clip "C0002.MP4" "testsrc2=size=320x240:rate=25,boxblur=10"
clip "C0003.MP4" "color=c=black:size=320x240:rate=25"
tri="$("$exe" "$scratch/carte" --apply --workers 2 2>&1)" || { echo "$tri" >&2; echec "le tri de la carte a échoué"; }
contient "$tri" "3 fichier(s) déplacé(s)." "tri de la carte"
[[ -f "$scratch/carte/Ostravel_derush.csv" ]] || echec "pas de rapport Ostravel_derush.csv"
# Moved into the sorted folders, none lost; the undo puts each back.
clips_dans() { find "$@" -name '*.MP4' | wc -l; }
[[ "$(clips_dans "$carte" -maxdepth 1)" == 0 ]] || echec "des clips sont restés dans DCIM après --apply"
[[ "$(clips_dans "$scratch/carte")" == 3 ]] || echec "le tri n'a pas gardé les trois clips"
annulation="$("$exe" --undo "$scratch/carte/Ostravel_derush_undo.csv" 2>&1)" || echec "l'annulation a échoué : $annulation"
[[ "$(clips_dans "$carte" -maxdepth 1)" == 3 ]] || echec "l'annulation n'a pas remis les trois clips dans DCIM"

if ((echecs > 0)); then
  echo "$echecs échec(s)" >&2
  exit 1
fi
echo "paquet vérifié"
