#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets, tests/fuzz/seeds/<target>/:
# small files made by this program (velmora-cli) and by ffmpeg, a few KB each.
# Run it again when a file format changes, and commit the result; the fuzzers
# never write here (scripts/fuzz works on a copy).
#
#   tests/fuzz/make_seeds.sh    # VELMORA_CLI=path/to/velmora-cli to choose the program
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cli="${VELMORA_CLI:-$root/build/release/app/velmora-cli}"
seeds="$here/seeds"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if [ ! -x "$cli" ]; then
  echo "velmora-cli introuvable : $cli (construire le programme, ou VELMORA_CLI=...)" >&2
  exit 1
fi
command -v ffmpeg >/dev/null || { echo "ffmpeg introuvable" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq introuvable" >&2; exit 1; }

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

fresh() {
  rm -rf "${seeds:?}/$1"
  mkdir -p "$seeds/$1"
  echo "$seeds/$1"
}

# ---- project files and the autosave -----------------------------------------
out="$(fresh project_reader_fuzz)"
fixtures="$root/tests/scene/fixtures"
cp "$fixtures/v1-single-video.velmora" "$out/v1.velmora"
cp "$fixtures/v2-image-mask.velmora" "$out/v2.velmora"
cp "$fixtures/v3-polygon-zones.velmora" "$out/v3.velmora"
# Version 4 with every kind of source, mask and zone shape, as the program
# writes it after reading this sketch.
cat > "$scratch/sketch.velmora" <<'EOF'
{"version": 4,
 "surfaces": [
  {"id": "s1", "name": "Fractale",
   "points": {"p0": {"x": 0, "y": 0}, "p1": {"x": 0.5, "y": 0}, "p2": {"x": 0.5, "y": 0.5}, "p3": {"x": 0, "y": 0.5}},
   "source": {"kind": "fractal", "fractalId": "mandelbrot",
              "params": {"values": {"iterations": 200}, "zoom": 2, "layerB": "stars", "layerBValues": {"density": 0.5},
                         "triggerEvery": 8, "triggerAction": "palette"}},
   "mask": {"kind": "shape", "feather": 0.05, "invert": true,
            "shape": {"kind": "bezier", "anchors": [
              {"point": {"x": 0.2, "y": 0.2}, "handleIn": {"x": 0.1, "y": 0.3}, "handleOut": {"x": 0.3, "y": 0.1}},
              {"point": {"x": 0.8, "y": 0.2}, "handleIn": {"x": 0.7, "y": 0.1}, "handleOut": {"x": 0.9, "y": 0.3}},
              {"point": {"x": 0.5, "y": 0.9}, "handleIn": {"x": 0.6, "y": 0.9}, "handleOut": {"x": 0.4, "y": 0.9}}]}},
   "opacity": 0.75, "effects": {"blur": 2, "outline": 0.5, "outlineColor": "#FF00AA", "glitch": 0.3}},
  {"id": "s2", "name": "Vidéo",
   "points": {"p0": {"x": 0.5, "y": 0}, "p1": {"x": 1, "y": 0}, "p2": {"x": 1, "y": 0.5}, "p3": {"x": 0.5, "y": 0.5}},
   "source": {"kind": "video", "path": "/médias/mur.mp4", "name": "mur.mp4"},
   "mask": {"kind": "file", "path": "/médias/masque.png", "name": "masque.png"},
   "playback": {"volume": 0.4, "muted": false, "loop": false}},
  {"id": "s3", "name": "Couleur",
   "points": {"p0": {"x": 0, "y": 0.5}, "p1": {"x": 0.5, "y": 0.5}, "p2": {"x": 0.5, "y": 1}, "p3": {"x": 0, "y": 1}},
   "source": {"kind": "color", "color": "#3AA6B9"},
   "mask": {"kind": "shape", "shape": {"kind": "rect", "cx": 0.5, "cy": 0.5, "w": 0.6, "h": 0.4, "rotation": 0.3}}}],
 "masks": [
  {"id": "z1", "name": "Sortie", "shape": {"kind": "circle", "cx": 0.9, "cy": 0.9, "r": 0.05}, "enabled": true, "locked": false},
  {"id": "z2", "name": "Extincteur", "shape": {"kind": "polygon", "points": [{"x": 0.6, "y": 0.6}, {"x": 0.7, "y": 0.6}, {"x": 0.65, "y": 0.8}]}}],
 "activeSurfaceId": "s1",
 "audio": {"path": "/sons/piste.mp3", "name": "piste.mp3", "volume": 0.8, "source": "mic", "micDeviceId": "micro", "micGain": 2, "micThreshold": 0.1}}
EOF
"$cli" check "$scratch/sketch.velmora" --keep-missing > "$out/v4.velmora"
"$cli" check "$fixtures/v2-image-mask.velmora" --keep-missing > "$out/v4-from-v2.velmora"
# The autosave holds the same text without indentation.
jq -c . "$out/v4.velmora" > "$out/autosave.json"

# ---- still images and mask images --------------------------------------------
out="$(fresh image_fuzz)"
picture=(-f lavfi -i "testsrc2=size=16x12:rate=1" -frames:v 1)
ff "${picture[@]}" "$out/picture.png"
ff "${picture[@]}" -q:v 5 "$out/picture.jpg"
ff "${picture[@]}" "$out/picture.bmp"
ff "${picture[@]}" "$out/picture.gif"
ff "${picture[@]}" -c:v libwebp -lossless 1 "$out/lossless.webp"
ff "${picture[@]}" -c:v libwebp -quality 50 "$out/lossy.webp"
ff "${picture[@]}" -c:v libaom-av1 -still-picture 1 -crf 40 -cpu-used 8 -pix_fmt yuv420p "$out/picture.avif"
# Masks: a greyscale picture, and one with an alpha channel.
ff "${picture[@]}" -pix_fmt gray "$out/mask-grey.png"
ff "${picture[@]}" -vf "format=rgba,colorchannelmixer=aa=0.5" "$out/mask-alpha.png"

# ---- soundtracks (1 s) --------------------------------------------------------
out="$(fresh soundtrack_fuzz)"
tone=(-f lavfi -i "sine=frequency=220:beep_factor=4:sample_rate=8000:duration=1")
ff "${tone[@]}" -c:a pcm_u8 "$out/tone.wav"
ff "${tone[@]}" -c:a libmp3lame -b:a 16k "$out/tone.mp3"
ff "${tone[@]}" -ac 2 -c:a libvorbis -q:a 0 "$out/tone-stereo.ogg"
ff "${tone[@]}" -c:a aac -b:a 16k "$out/tone.m4a"

# ---- videos (64 x 36, a few frames) --------------------------------------------
out="$(fresh video_fuzz)"
moving=(-f lavfi -i "testsrc2=size=64x36:rate=10:duration=0.5")
sound=(-f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.3")
ff "${moving[@]}" "${sound[@]}" -c:v libx264 -preset veryfast -crf 40 -pix_fmt yuv420p -c:a aac -b:a 8k "$out/clip.mp4"
ff "${moving[@]}" -c:v libvpx-vp9 -b:v 20k -deadline realtime "$out/clip.webm"
ff "${moving[@]}" "${sound[@]}" -c:v mjpeg -q:v 31 -pix_fmt yuvj422p -c:a pcm_u8 "$out/clip.mov"

# ---- HAP frames: two bytes of picture size (side - 1), then one packet ---------
out="$(fresh hap_frame_fuzz)"
for kind in hap:1 hap_alpha:1 hap_q:1 hap:3; do
  format="${kind%%:*}" chunks="${kind##*:}"
  ff -f lavfi -i "testsrc2=size=32x24:rate=10:duration=0.1" -frames:v 1 -pix_fmt rgba -c:v hap -format "$format" \
    -chunks "$chunks" -f rawvideo "$scratch/packet"
  { printf '\x1f\x17'; cat "$scratch/packet"; } > "$out/$format-$chunks.bin"
done

# ---- an entry of the soundtrack analysis cache ---------------------------------
out="$(fresh soundtrack_cache_fuzz)"
ff -f lavfi -i "sine=frequency=220:beep_factor=4:sample_rate=8000:duration=0.25" "$scratch/piste.wav"
LOCALAPPDATA="$scratch/data" "$cli" analyse "$scratch/piste.wav" > /dev/null
find "$scratch/data" -name '*.analysis' -exec cp {} "$out/entry.analysis" \;
[ -s "$out/entry.analysis" ] || { echo "aucune entrée d'analyse écrite" >&2; exit 1; }

du -b "$seeds"/*/* | sort -k2
