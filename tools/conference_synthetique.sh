#!/usr/bin/env bash
# Builds a small conference from real material: the speakers are the real face photos of
# ../shared/realdata/faces (or any folder given by VIRELINE_VISAGES) talking over real speech
# recordings; the audience and the room are generated (tiles of small faces over a hubbub,
# empty frames over room tone). Used to train the shipped conference model and by the page test.
#
#   tools/conference_synthetique.sh DOSSIER [--trie] [--plans N] [--salle A|B|C]
#
# Without --trie the clips lie flat in DOSSIER as a camera card would give them (C0001.MP4…,
# shooting dates in their tags, in the order of the talks). With --trie they are sorted as an
# editor would: "01 - Obama", "02 - Biden", "03 - Obama + Biden", "Public assis",
# "Public debout", "B-roll". N (3 by default) is the number of stage shots per speaker.
# --salle picks the conference: A (the default, the shipped model's training material) has
# Obama and Biden on stage in a 640 × 360 room over pink noise; B has other people on stage
# (Lin-Manuel Miranda, Alex Lacamoire, Kit Harington and Rose Leslie), the speakers off-centre
# in a 960 × 540 frame, other audience faces and layouts, and a room with mains hum and brown
# noise; C is B's people in yet another room (1280 × 720, white noise, a louder hall) and order.
set -euo pipefail

dest=""; trie=0; n=3; salle=A
while [[ $# -gt 0 ]]; do
  case "$1" in
    --trie) trie=1 ;;
    --plans) n="$2"; shift ;;
    --salle) salle="$2"; shift ;;
    *) dest="$1" ;;
  esac
  shift
done
[[ -n "$dest" ]] || { echo "usage : $0 DOSSIER [--trie] [--plans N] [--salle A|B|C]" >&2; exit 2; }
case "$salle" in A|B|C) ;; *) echo "salle inconnue : $salle (A, B ou C)" >&2; exit 2 ;; esac
ici="$(cd "$(dirname "$0")" && pwd)"
reel="${VIRELINE_REALDATA:-$ici/../../shared/realdata}"
visages="${VIRELINE_VISAGES:-$reel/faces}"
parole="$reel/speech"
mkdir -p "$dest"

# The room: frame size, background, where the speaker stands, the hall's noise under the voices.
largeur=640; hauteur=360; fond=0x202020; place_x=-1; bruit="anoisesrc=color=pink:amplitude=0.08:sample_rate=16000"
fond_salle="anoisesrc=color=brown:amplitude=0.01:sample_rate=16000"
public_photos=(rose_leslie.jpg alex-lacamoire.png lin-manuel-miranda.png kit_with_rose.jpg)
if [[ $salle == B ]]; then
  largeur=960; hauteur=540; fond=0x2a2418; place_x=60
  bruit="anoisesrc=color=brown:amplitude=0.12:sample_rate=16000,volume=0.8"
  fond_salle="sine=frequency=50:sample_rate=16000,volume=0.02"
  public_photos=(obama.jpg biden2.jpg obama_and_biden.jpg two_people.jpg biden.jpg obama2.jpg)
elif [[ $salle == C ]]; then
  largeur=1280; hauteur=720; fond=0x101828; place_x=400
  bruit="anoisesrc=color=white:amplitude=0.05:sample_rate=16000"
  fond_salle="anoisesrc=color=white:amplitude=0.004:sample_rate=16000"
  public_photos=(two_people.jpg obama2.jpg biden.jpg obama_and_biden.jpg)
fi

numero=0
debut=$(date -u -d "2026-03-14T09:00:00Z" +%s)
# clip FOLDER DURATION VIDEO_FILTER_INPUTS... -- AUDIO_INPUTS... : writes the next clip.
ecrire() {
  local dossier="$1"; shift
  numero=$((numero + 1))
  local nom; nom=$(printf "C%04d.MP4" "$numero")
  local cible="$dest"
  if [[ $trie -eq 1 ]]; then cible="$dest/$dossier"; fi
  mkdir -p "$cible"
  local quand; quand=$(date -u -d "@$((debut + numero * 40))" +%Y-%m-%dT%H:%M:%SZ)
  ffmpeg -nostdin -y -hide_banner -loglevel error "$@" -t 3 -r 10 -pix_fmt yuv420p -c:v libx264 -preset ultrafast \
    -c:a aac -ac 1 -ar 16000 -shortest -metadata creation_time="$quand" "$cible/$nom"
}

# A speaker talking: the photo framed (zoom z) over a voice.
orateur() {
  local dossier="$1" photo="$2" voix="$3" zoom="$4"
  ecrire "$dossier" -loop 1 -i "$visages/$photo" -stream_loop -1 -i "$voix" \
    -vf "scale=iw*${zoom}:ih*${zoom},scale=${largeur}:${hauteur}:force_original_aspect_ratio=decrease,crop=min(iw\,${largeur}):min(ih\,${hauteur}),pad=${largeur}:${hauteur}:${place_x}:-1:color=${fond}" \
    -map 0:v -map 1:a
}

# The audience: a grid of small faces (other people than the speakers) (cols × rows) over a hubbub of several voices and noise.
public() {
  local dossier="$1" cols="$2" rows="$3" niveau="$4"
  local photos=("${public_photos[@]}")
  local w=$((largeur / cols)) h=$((hauteur / rows)) k=0 entrees=() filtre="" pile=""
  for ((r = 0; r < rows; r++)); do
    for ((c = 0; c < cols; c++)); do
      entrees+=(-loop 1 -i "$visages/${photos[$(((k + numero) % ${#photos[@]}))]}")
      filtre+="[$k:v]scale=${w}:${h}:force_original_aspect_ratio=decrease,crop=min(iw\,${w}):min(ih\,${h}),pad=${w}:${h}:-1:-1:color=0x303030[v$k];"
      pile+="[v$k]"
      k=$((k + 1))
    done
  done
  local dispo=""
  for ((r = 0; r < rows; r++)); do for ((c = 0; c < cols; c++)); do dispo+="$((c * w))_$((r * h))|"; done; done
  filtre+="${pile}xstack=inputs=$k:layout=${dispo%|}[v];"
  local a=$k
  filtre+="[$a:a]volume=${niveau}[a0];[$((a + 1)):a]volume=${niveau}[a1];[$((a + 2)):a]volume=${niveau}[a2];"
  filtre+="${bruit}[b];[a0][a1][a2][b]amix=inputs=4:duration=first[a]"
  ecrire "$dossier" "${entrees[@]}" -stream_loop -1 -i "$parole/sr_english.wav" -stream_loop -1 -i "$parole/whisper_jfk.flac" \
    -stream_loop -1 -i "$parole/sr_french.aiff" -filter_complex "$filtre" -map "[v]" -map "[a]"
}

# The empty room: a still or slowly moving frame with no face, over room tone.
salle() {
  local source="$1"
  ecrire "B-roll" -f lavfi -i "$source" -f lavfi -i "$fond_salle" \
    -vf "scale=${largeur}:${hauteur}" -map 0:v -map 1:a
}

librivox=("$parole"/librivox/*.wav)
zoom_de() { awk -v k="$1" 'BEGIN { printf "%.2f", 1 + 0.15 * (k % 3) }'; }
# The go-forward recording is raw 16 kHz PCM: read as a WAV made once.
brut="$(mktemp -d)"
allez="$brut/goforward.wav"
ffmpeg -nostdin -y -hide_banner -loglevel error -f s16le -ar 16000 -ac 1 \
  -i "$parole/pocketsphinx_goforward_16k_s16le_mono.raw" "$allez"
if [[ $salle == A ]]; then
  for ((k = 0; k < n; k++)); do
    zoom=$(awk -v k="$k" 'BEGIN { printf "%.2f", 1 + 0.15 * (k % 3) }')
    if ((k % 2 == 0)); then photo=obama.jpg; else photo=obama2.jpg; fi
    orateur "01 - Obama" "$photo" "${librivox[$((k % ${#librivox[@]}))]}" "$zoom"
    if ((k == 1)); then public "Public assis" 8 5 0.15; fi
  done
  public "Public assis" 7 4 0.15
  for ((k = 0; k < n; k++)); do
    zoom=$(awk -v k="$k" 'BEGIN { printf "%.2f", 1 + 0.15 * (k % 3) }')
    if ((k % 2 == 0)); then photo=biden.jpg; else photo=biden2.jpg; fi
    orateur "02 - Biden" "$photo" "$parole/whisper_jfk.flac" "$zoom"
  done
  for ((k = 0; k < (n + 1) / 2; k++)); do
    orateur "03 - Obama + Biden" two_people.jpg "$parole/sr_english.wav" 1
  done
  public "Public debout" 5 3 0.6
  salle "gradients=size=640x360:rate=10:speed=0.01"
  if ((n > 3)); then
    public "Public debout" 4 3 0.5
    salle "cellauto=size=640x360:rate=10"
    public "Public assis" 8 4 0.12
    salle "mandelbrot=size=640x360:rate=10"
  fi
elif [[ $salle == B ]]; then
  salle "color=c=0x3a3026:size=${largeur}x${hauteur}:rate=10,noise=alls=12:allf=t"
  public "Public assis" 9 5 0.2
  for ((k = 0; k < n; k++)); do
    orateur "01 - Lin-Manuel" lin-manuel-miranda.png "${librivox[$(((k + 2) % ${#librivox[@]}))]}" "$(zoom_de $((k + 1)))"
    if ((k == 1)); then public "Public debout" 4 2 0.7; fi
  done
  for ((k = 0; k < n; k++)); do
    orateur "02 - Alex" alex-lacamoire.png "$parole/sr_french.aiff" "$(zoom_de "$k")"
  done
  public "Public assis" 6 3 0.25
  for ((k = 0; k < (n + 1) / 2; k++)); do
    orateur "03 - Kit + Rose" kit_with_rose.jpg "$allez" 1
  done
  salle "life=size=${largeur}x${hauteur}:rate=10:mold=10:life_color=0x605040:death_color=0x302820"
  if ((n > 3)); then
    public "Public debout" 5 2 0.6
    public "Public assis" 10 6 0.18
    salle "color=c=0x202a30:size=${largeur}x${hauteur}:rate=10,noise=alls=25:allf=t+u"
  fi
else
  public "Public debout" 3 2 0.8
  for ((k = 0; k < (n + 1) / 2; k++)); do
    orateur "01 - Kit + Rose" kit_with_rose.jpg "${librivox[$(((k + 4) % ${#librivox[@]}))]}" "$(zoom_de "$k")"
  done
  for ((k = 0; k < n; k++)); do
    orateur "02 - Alex" alex-lacamoire.png "${librivox[$((k % ${#librivox[@]}))]}" "$(zoom_de $((k + 2)))"
    if ((k == 0)); then salle "gradients=size=${largeur}x${hauteur}:rate=10:speed=0.02:c0=0x303030:c1=0x605848"; fi
  done
  public "Public assis" 8 6 0.2
  for ((k = 0; k < n; k++)); do
    orateur "03 - Lin-Manuel" lin-manuel-miranda.png "$parole/whisper_jfk.flac" "$(zoom_de "$k")"
  done
  public "Public assis" 7 5 0.15
  if ((n > 3)); then
    public "Public debout" 4 3 0.7
    salle "color=c=0x283038:size=${largeur}x${hauteur}:rate=10,noise=alls=18:allf=t"
  fi
fi
rm -rf "$brut"
echo "$numero clips dans $dest"
