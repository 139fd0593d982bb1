#!/usr/bin/env bash
# Makes the extra tiny media of the probing and preview tests, with the ffmpeg command line.
# Run from anywhere after make_fixtures.sh; writes into this folder. Outputs are committed.
set -euo pipefail
cd "$(dirname "$0")"
ff=(ffmpeg -hide_banner -loglevel error -y -bitexact)

# MP3 with a PNG cover picture (attached picture stream).
"${ff[@]}" -i audio_mono.mp3 -i image.png -map 0:a -map 1:v -c copy -id3v2_version 3 \
    -disposition:v:0 attached_pic -metadata:s:v title="Cover" audio_cover.mp3
# Anamorphic video: 64x48 pixels with a 2:1 sample aspect ratio (shown as 128x48, 8:3).
"${ff[@]}" -f lavfi -i "testsrc2=size=64x48:rate=25:duration=1,setsar=2/1" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p anamorphic.mkv
