#!/usr/bin/env bash
# Makes the tiny media the tests use, with the ffmpeg command line (testsrc2 and sine sources).
# Run from anywhere; writes into this folder. The outputs are committed beside this script.
set -euo pipefail
cd "$(dirname "$0")"
ff=(ffmpeg -hide_banner -loglevel error -y -bitexact)
v64="testsrc2=size=64x48:rate=25:duration=1"
tone="sine=frequency=440:sample_rate=44100:duration=1"

# Video with a tone: H.264 + AAC in MP4.
"${ff[@]}" -f lavfi -i "$v64" -f lavfi -i "$tone" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -c:a aac -b:a 64k -shortest -metadata title="Test clip" video_tone.mp4
# Odd frame size 63x47 (MPEG-4 part 2 in Matroska keeps odd sizes).
"${ff[@]}" -f lavfi -i "testsrc2=size=63x47:rate=25:duration=1" -c:v ffv1 -pix_fmt yuv420p odd_63x47.mkv
# Audio only: mono MP3, stereo WAV, 5.1 AC-3.
"${ff[@]}" -f lavfi -i "$tone" -ac 1 -c:a libmp3lame -b:a 64k audio_mono.mp3
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -ac 2 -c:a pcm_s16le audio_stereo.wav
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" \
    -filter_complex "[0:a]pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0[a]" -map "[a]" -c:a ac3 -b:a 192k audio_51.ac3
# Quiet audio (for the volume offer).
"${ff[@]}" -f lavfi -i "$tone" -af "volume=0.01" -ac 2 -c:a pcm_s16le audio_quiet.wav
# Two audio tracks (English, French) and a subtitle stream, in Matroska.
cat > subtitles.srt <<'SRT'
1
00:00:00,100 --> 00:00:00,500
Hello subtitles

2
00:00:00,600 --> 00:00:00,900
Second cue
SRT
"${ff[@]}" -f lavfi -i "$v64" -f lavfi -i "$tone" -f lavfi -i "sine=frequency=880:sample_rate=44100:duration=1" \
    -i subtitles.srt -map 0:v -map 1:a -map 2:a -map 3:s -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -c:a aac -b:a 64k -c:s srt -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre \
    -metadata:s:s:0 language=eng -metadata:s:s:0 title="English/../cues" two_audio_subs.mkv
# Still images.
"${ff[@]}" -f lavfi -i "testsrc2=size=64x48:rate=1:duration=1" -frames:v 1 image.png
"${ff[@]}" -f lavfi -i "testsrc2=size=64x48:rate=1:duration=1" -frames:v 1 -q:v 3 image.jpg
# Display rotation of 90 degrees on the video stream.
"${ff[@]}" -i video_tone.mp4 -c copy -metadata:s:v:0 rotate=90 rotated.mp4
# Variable frame rate.
"${ff[@]}" -f lavfi -i "testsrc2=size=64x48:rate=25:duration=1" -vf "select='not(mod(n\,3))+lt(n\,5)'" \
    -fps_mode vfr -c:v libx264 -preset veryfast -pix_fmt yuv420p vfr.mkv
# Two seconds, for trims and cuts; MPEG-2 in MPEG-PS (also the DVD title set's stream).
"${ff[@]}" -f lavfi -i "testsrc2=size=64x48:rate=25:duration=2" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 10 -c:a aac -b:a 64k -shortest video_2s.mp4
mkdir -p dvd/VIDEO_TS
"${ff[@]}" -f lavfi -i "testsrc2=size=64x48:rate=25:duration=1" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" \
    -c:v mpeg2video -c:a mp2 -b:a 64k -f vob dvd/VIDEO_TS/VTS_01_1.VOB
printf 'DVDVIDEO-VMG' > dvd/VIDEO_TS/VIDEO_TS.IFO
printf 'DVDVIDEO-VTS' > dvd/VIDEO_TS/VTS_01_0.IFO
# A DVD folder with its title set missing.
mkdir -p dvd_broken/VIDEO_TS
printf 'DVDVIDEO-VMG' > dvd_broken/VIDEO_TS/VIDEO_TS.IFO

# Broken files.
: > empty.mp4
head -c 3000 video_tone.mp4 > truncated.mp4
cp video_tone.mp4 zeroed_header.mp4
dd if=/dev/zero of=zeroed_header.mp4 bs=1 count=1024 conv=notrunc status=none
printf 'This is a text file, not a video.\n' > text.mp4
cp audio_mono.mp3 wrong_extension.avi
