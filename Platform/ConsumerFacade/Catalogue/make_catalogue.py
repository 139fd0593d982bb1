#!/usr/bin/env python3
"""Writes Resources/Presets/StandardPresets.json and Resources/devices.json.

The catalogue is data; this script only keeps it consistent (bitrate ladders, tag spelling).
Run it from anywhere after changing the tables below; commit both outputs.
"""
import json
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))

K = 1000
M = 1000 * 1000

VIDEO_LADDER = [300*K, 500*K, 800*K, 1*M, 1500*K, 2*M, 2500*K, 3*M, 4*M, 5*M, 6*M, 8*M, 10*M,
                12*M, 15*M, 20*M, 25*M, 30*M, 40*M, 50*M]
AUDIO_LADDERS = {
    'aac': [64*K, 96*K, 128*K, 160*K, 192*K, 256*K, 320*K],
    'mp3': [32*K, 64*K, 96*K, 128*K, 160*K, 192*K, 224*K, 256*K, 320*K],
    'ac3': [96*K, 128*K, 192*K, 256*K, 384*K, 448*K, 640*K],
    'wmav2': [48*K, 64*K, 96*K, 128*K, 160*K, 192*K],
    'vorbis': [64*K, 96*K, 128*K, 160*K, 192*K, 256*K, 320*K],
    'opus': [32*K, 64*K, 96*K, 128*K, 160*K, 192*K, 256*K],
    'mp2': [64*K, 96*K, 128*K, 160*K, 192*K, 224*K, 256*K, 320*K, 384*K],
}
VIDEO_CODECS = {  # encoder -> codec id
    'libx264': 'h264', 'libx265': 'hevc', 'libvpx-vp9': 'vp9', 'libvpx': 'vp8', 'mpeg4': 'mpeg4',
    'mpeg2video': 'mpeg2video', 'mpeg1video': 'mpeg1video', 'libtheora': 'theora',
    'wmv2': 'wmv2', 'flv': 'flv1', 'h263': 'h263', 'mjpeg': 'mjpeg', 'png': 'png', 'gif': 'gif',
    'libwebp': 'webp', 'tiff': 'tiff', 'bmp': 'bmp',
}
AUDIO_CODECS = {
    'aac': 'aac', 'libmp3lame': 'mp3', 'ac3': 'ac3', 'wmav2': 'wmav2', 'libvorbis': 'vorbis',
    'libopus': 'opus', 'mp2': 'mp2', 'flac': 'flac', 'alac': 'alac', 'pcm_s16le': 'pcm_s16le',
    'pcm_s16be': 'pcm_s16be',
}
IMAGE_ENCODERS = {'mjpeg', 'png', 'libwebp', 'tiff', 'bmp'}

presets = []


def video(encoder, size=None, bitrate=None, quality=None, fps=0, resize='up_to'):
    v = {'codec': VIDEO_CODECS[encoder], 'encoder': encoder}
    if quality is not None:
        v['bitrateMode'] = 'VBR'
        v['quality'] = quality
    else:
        v['bitrateMode'] = 'CBR'
        v['bitrate'] = bitrate or 0
    if size:
        v['frameSize'] = 'custom'
        v['width'], v['height'] = size
        v['resize'] = resize
    else:
        v['frameSize'] = 'frame_size_original'
    if fps:
        v['frameRate'] = fps
    if encoder not in IMAGE_ENCODERS and encoder != 'gif':
        v['allowedBitrates'] = VIDEO_LADDER
    return v


def audio(encoder, bitrate=0, rate=-1, layout='unknown'):
    codec = AUDIO_CODECS[encoder]
    a = {'codec': codec, 'encoder': encoder, 'bitrateMode': 'CBR', 'sampleRate': rate,
         'layout': layout}
    if bitrate:
        a['bitrate'] = bitrate
    if codec in AUDIO_LADDERS:
        a['allowedBitrates'] = AUDIO_LADDERS[codec]
    return a


def add(pid, name, fmt, tags, icon, v=None, a=None, **extra):
    p = {'id': pid, 'name': name, 'format': fmt, 'icon': icon, 'tags': tags}
    p.update(extra)
    if v:
        p['video'] = v
    if a:
        p['audio'] = a
    presets.append(p)


HD = (1280, 720)
FHD = (1920, 1080)
UHD = (3840, 2160)
SD = (854, 480)
AAC128 = audio('aac', 128*K, 44100, 'stereo')
AAC192 = audio('aac', 192*K, 48000, 'stereo')
AAC_SAME = audio('aac', 160*K)

# ---- Video formats
add('mp4_h264_same', 'MP4 H.264 - Same as source', 'mp4', ['format_mp4', 'format_general_video', 'default_preset'], 'mp4',
    video('libx264', quality=20), AAC_SAME)
add('mp4_h264_1080p', 'MP4 H.264 - Full HD 1080p', 'mp4', ['format_mp4', 'format_hd_video', 'default_preset'], 'mp4',
    video('libx264', FHD, 8*M), AAC192)
add('mp4_h264_720p', 'MP4 H.264 - HD 720p', 'mp4', ['format_mp4', 'format_hd_video'], 'mp4', video('libx264', HD, 5*M), AAC192)
add('mp4_h264_480p', 'MP4 H.264 - SD 480p', 'mp4', ['format_mp4'], 'mp4', video('libx264', SD, 2500*K), AAC128)
add('mp4_mpeg4_480p', 'MP4 MPEG-4 - SD 480p', 'mp4', ['format_mp4'], 'mp4', video('mpeg4', SD, 2*M), AAC128)
add('mp4_h264_4k', 'MP4 H.264 - 4K Ultra HD', 'mp4', ['format_4k_video'], 'mp4_4k', video('libx264', UHD, 40*M), AAC192)
add('hevc_mp4_same', 'HEVC MP4 - Same as source', 'mp4', ['format_hevc', 'format_general_video'], 'hevc',
    video('libx265', quality=24), AAC_SAME)
add('hevc_mp4_1080p', 'HEVC MP4 - Full HD 1080p', 'mp4', ['format_hevc', 'format_hd_video'], 'hevc', video('libx265', FHD, 5*M), AAC192)
add('hevc_mp4_4k', 'HEVC MP4 - 4K Ultra HD', 'mp4', ['format_hevc', 'format_4k_video'], 'hevc', video('libx265', UHD, 20*M), AAC192)
add('hevc_mkv_1080p', 'HEVC MKV - Full HD 1080p', 'mkv', ['format_hevc'], 'hevc', video('libx265', FHD, 5*M), AAC192)
add('avi_mpeg4_same', 'AVI - Same as source', 'avi', ['format_avi', 'format_general_video', 'default_preset'], 'avi',
    video('mpeg4', quality=4), audio('libmp3lame', 192*K))
add('avi_mpeg4_720p', 'AVI - HD 720p', 'avi', ['format_avi'], 'avi', video('mpeg4', HD, 5*M), audio('libmp3lame', 192*K, 44100, 'stereo'))
add('avi_mpeg4_480p', 'AVI - SD 480p', 'avi', ['format_avi'], 'avi', video('mpeg4', SD, 2*M), audio('libmp3lame', 128*K, 44100, 'stereo'))
add('mkv_h264_same', 'MKV H.264 - Same as source', 'mkv', ['format_mkv', 'format_general_video'], 'mkv',
    video('libx264', quality=20), AAC_SAME)
add('mkv_h264_1080p', 'MKV H.264 - Full HD 1080p', 'mkv', ['format_mkv', 'format_hd_video'], 'mkv', video('libx264', FHD, 8*M), AAC192)
add('mkv_vp9_1080p', 'MKV VP9 - Full HD 1080p', 'mkv', ['format_mkv'], 'mkv', video('libvpx-vp9', FHD, 6*M),
    audio('libopus', 128*K, 48000, 'stereo'))
add('mov_h264_same', 'MOV - Same as source', 'mov', ['format_mov__quicktime', 'format_general_video'], 'mov',
    video('libx264', quality=20), AAC_SAME)
add('mov_h264_1080p', 'MOV - Full HD 1080p', 'mov', ['format_mov__quicktime', 'format_hd_video'], 'mov', video('libx264', FHD, 8*M), AAC192)
add('mov_h264_720p', 'MOV - HD 720p', 'mov', ['format_mov__quicktime'], 'mov', video('libx264', HD, 5*M), AAC192)
add('wmv_same', 'WMV - Same as source', 'wmv', ['format_wmv', 'format_general_video', 'default_preset'], 'wmv',
    video('wmv2', quality=4), audio('wmav2', 192*K))
add('wmv_720p', 'WMV - HD 720p', 'wmv', ['format_wmv'], 'wmv', video('wmv2', HD, 5*M), audio('wmav2', 192*K, 44100, 'stereo'))
add('wmv_480p', 'WMV - SD 480p', 'wmv', ['format_wmv'], 'wmv', video('wmv2', SD, 2*M), audio('wmav2', 128*K, 44100, 'stereo'))
add('flv_h264_720p', 'FLV H.264 - HD 720p', 'flv', ['format_flv__flash_video'], 'flv', video('libx264', HD, 3*M), AAC128)
add('flv_flv1_480p', 'FLV Sorenson - SD 480p', 'flv', ['format_flv__flash_video'], 'flv', video('flv', SD, 1500*K),
    audio('libmp3lame', 128*K, 44100, 'stereo'))
add('swf_flv1_480p', 'SWF - SD 480p', 'swf', ['format_swf'], 'swf', video('flv', SD, 1500*K), audio('libmp3lame', 128*K, 44100, 'stereo'))
add('swf_flv1_360p', 'SWF - 360p', 'swf', ['format_swf'], 'swf', video('flv', (640, 360), 1*M), audio('libmp3lame', 96*K, 44100, 'stereo'))
add('3gp_h263_qcif', '3GP - 176x144', '3gp', ['format_3gpp__gsm'], '3gp', video('h263', (176, 144), 128*K, resize='smart_fit', fps=15),
    audio('aac', 32*K, 22050, 'mono'))
add('3gp_h263_cif', '3GP - 352x288', '3gp', ['format_3gpp__gsm'], '3gp', video('h263', (352, 288), 384*K, resize='smart_fit', fps=25),
    audio('aac', 64*K, 44100, 'stereo'))
add('3g2_h263_qcif', '3G2 - 176x144', '3g2', ['format_3gpp2__cdma'], '3g2', video('h263', (176, 144), 128*K, resize='smart_fit', fps=15),
    audio('aac', 32*K, 22050, 'mono'))
add('3g2_h263_cif', '3G2 - 352x288', '3g2', ['format_3gpp2__cdma'], '3g2', video('h263', (352, 288), 384*K, resize='smart_fit', fps=25),
    audio('aac', 64*K, 44100, 'stereo'))
add('m2ts_h264_1080p', 'M2TS H.264 - Full HD 1080p', 'm2ts', ['format_m2ts__mpeg2_ts', 'format_hd_video'], 'm2ts',
    video('libx264', FHD, 15*M), audio('ac3', 384*K, 48000, 'stereo'))
add('m2ts_mpeg2_1080p', 'M2TS MPEG-2 - Full HD 1080p', 'm2ts', ['format_m2ts__mpeg2_ts'], 'm2ts',
    video('mpeg2video', FHD, 20*M), audio('ac3', 384*K, 48000, 'stereo'))
add('ts_h264_720p', 'TS H.264 - HD 720p', 'ts', ['format_m2ts__mpeg2_ts'], 'm2ts', video('libx264', HD, 6*M), audio('aac', 192*K, 48000, 'stereo'))
add('mpg_mpeg2_same', 'MPG MPEG-2 - Same as source', 'mpg', ['format_mpg', 'format_general_video'], 'mpg',
    video('mpeg2video', quality=4), audio('mp2', 224*K, 48000))
add('mpg_mpeg2_720p', 'MPG MPEG-2 - HD 720p', 'mpg', ['format_mpg'], 'mpg', video('mpeg2video', HD, 8*M), audio('mp2', 224*K, 48000, 'stereo'))
add('mpg_mpeg1_cif', 'MPG MPEG-1 - 352x288', 'mpg', ['format_mpg'], 'mpg', video('mpeg1video', (352, 288), 1150*K, resize='smart_fit', fps=25),
    audio('mp2', 224*K, 44100, 'stereo'))
add('dvd_pal', 'DVD Video - PAL', 'vob', ['format_dvd_video'], 'dvd', video('mpeg2video', (720, 576), 6*M, fps=25, resize='smart_fit'),
    audio('ac3', 192*K, 48000, 'stereo'))
add('dvd_ntsc', 'DVD Video - NTSC', 'vob', ['format_dvd_video'], 'dvd', video('mpeg2video', (720, 480), 6*M, fps=29.97, resize='smart_fit'),
    audio('ac3', 192*K, 48000, 'stereo'))
add('upscale_mp4_1080p', 'Upscale to Full HD 1080p', 'mp4', ['format_upscale'], 'upscale',
    video('libx264', FHD, 8*M, resize='smart_fit'), AAC192)
add('upscale_mp4_4k', 'Upscale to 4K Ultra HD', 'mp4', ['format_upscale'], 'upscale',
    video('libx265', UHD, 20*M, resize='smart_fit'), AAC192)
add('html5_mp4_h264', 'HTML5 MP4 H.264 - 720p', 'mp4', ['format_html5_video'], 'html5', video('libx264', HD, 3*M), AAC128)
add('html5_webm_vp9', 'HTML5 WebM VP9 - 720p', 'webm', ['format_html5_video'], 'html5', video('libvpx-vp9', HD, 2*M),
    audio('libopus', 128*K, 48000, 'stereo'))
add('html5_ogv_theora', 'HTML5 OGV Theora - 720p', 'ogv', ['format_html5_video'], 'html5', video('libtheora', HD, 3*M),
    audio('libvorbis', 128*K, 44100, 'stereo'))
add('online_1080p', 'Online video - Full HD 1080p', 'mp4', ['format_online_video'], 'online', video('libx264', FHD, 8*M), AAC192)
add('online_720p', 'Online video - HD 720p', 'mp4', ['format_online_video'], 'online', video('libx264', HD, 5*M), AAC128)
add('online_square', 'Social video - Square 1080x1080', 'mp4', ['format_online_video'], 'online',
    video('libx264', (1080, 1080), 5*M, resize='smart_fit', fps=30), AAC128)
add('online_vertical', 'Social video - Vertical 1080x1920', 'mp4', ['format_online_video'], 'online',
    video('libx264', (1080, 1920), 6*M, resize='smart_fit', fps=30), AAC128)
add('web_mp4_480p', 'Web MP4 - 480p', 'mp4', ['format_web_compatible_video'], 'web', video('libx264', SD, 1500*K), AAC128)
add('web_mp4_360p', 'Web MP4 - 360p', 'mp4', ['format_web_compatible_video'], 'web', video('libx264', (640, 360), 800*K), audio('aac', 96*K, 44100, 'stereo'))
add('web_webm_vp8_480p', 'Web WebM VP8 - 480p', 'webm', ['format_web_compatible_video'], 'web', video('libvpx', SD, 1500*K),
    audio('libvorbis', 128*K, 44100, 'stereo'))
add('ogv_theora_same', 'OGV - Same as source', 'ogv', ['format_ogv'], 'ogv', video('libtheora', quality=6), audio('libvorbis', 160*K))
add('ogv_theora_720p', 'OGV - HD 720p', 'ogv', ['format_ogv'], 'ogv', video('libtheora', HD, 4*M), audio('libvorbis', 160*K, 44100, 'stereo'))
add('m4v_h264_same', 'M4V - Same as source', 'm4v', ['format_m4v'], 'm4v', video('libx264', quality=20), AAC_SAME)
add('m4v_h264_720p', 'M4V - HD 720p', 'm4v', ['format_m4v'], 'm4v', video('libx264', HD, 5*M), AAC192)
add('mxf_mpeg2_1080p', 'MXF MPEG-2 - Full HD 1080p', 'mxf', ['format_mxf'], 'mxf', video('mpeg2video', FHD, 30*M, fps=25, resize='smart_fit'),
    audio('pcm_s16le', 0, 48000, 'stereo'))
add('mxf_mpeg2_720p', 'MXF MPEG-2 - HD 720p', 'mxf', ['format_mxf'], 'mxf', video('mpeg2video', HD, 20*M, fps=25, resize='smart_fit'),
    audio('pcm_s16le', 0, 48000, 'stereo'))
add('webm_vp8_same', 'WebM VP8 - Same as source', 'webm', ['format_webm_vp8'], 'webm', video('libvpx', quality=10), audio('libvorbis', 160*K))
add('webm_vp8_720p', 'WebM VP8 - HD 720p', 'webm', ['format_webm_vp8'], 'webm', video('libvpx', HD, 3*M), audio('libvorbis', 160*K, 48000, 'stereo'))
add('webm_vp9_4k', 'WebM VP9 - 4K Ultra HD', 'webm', ['format_4k_video'], 'webm', video('libvpx-vp9', UHD, 18*M),
    audio('libopus', 160*K, 48000, 'stereo'))

# ---- Audio formats
for kbps in (320, 256, 192, 128):
    tags = ['format_mp3'] + (['format_general_audio', 'default_preset'] if kbps == 320 else [])
    add('mp3_%d' % kbps, 'MP3 - %d kbps' % kbps, 'mp3', tags, 'mp3', a=audio('libmp3lame', kbps*K, 44100, 'stereo'))
for kbps in (256, 192, 128):
    add('aac_%d' % kbps, 'AAC - %d kbps' % kbps, 'aac', ['format_aac'] + (['format_general_audio'] if kbps == 256 else []),
        'aac', a=audio('aac', kbps*K, 44100, 'stereo'))
add('m4a_aac_256', 'M4A AAC - 256 kbps', 'm4a', ['format_audio_apple'], 'm4a', a=audio('aac', 256*K, 44100, 'stereo'))
add('m4a_alac', 'M4A Apple Lossless', 'm4a', ['format_audio_apple'], 'm4a', a=audio('alac', 0, 44100, 'stereo'))
add('flac_cd', 'FLAC - CD quality', 'flac', ['format_flac', 'format_general_audio'], 'flac', a=audio('flac', 0, 44100, 'stereo'))
add('flac_same', 'FLAC - Same as source', 'flac', ['format_flac'], 'flac', a=audio('flac'))
add('ogg_vorbis_192', 'OGG Vorbis - 192 kbps', 'ogg', ['format_ogg'], 'ogg', a=audio('libvorbis', 192*K, 44100, 'stereo'))
add('ogg_vorbis_128', 'OGG Vorbis - 128 kbps', 'ogg', ['format_ogg'], 'ogg', a=audio('libvorbis', 128*K, 44100, 'stereo'))
add('opus_128', 'Opus - 128 kbps', 'opus', ['format_ogg'], 'ogg', a=audio('libopus', 128*K, 48000, 'stereo'))
add('wav_cd', 'WAV - CD quality', 'wav', ['format_wav', 'format_general_audio'], 'wav', a=audio('pcm_s16le', 0, 44100, 'stereo'))
add('wav_48k', 'WAV - 48 kHz', 'wav', ['format_wav'], 'wav', a=audio('pcm_s16le', 0, 48000, 'stereo'))
add('wav_same', 'WAV - Same as source', 'wav', ['format_wav'], 'wav', a=audio('pcm_s16le'))
add('aiff_cd', 'AIFF - CD quality', 'aiff', ['format_aiff'], 'aiff', a=audio('pcm_s16be', 0, 44100, 'stereo'))
add('ac3_51_448', 'AC3 - 5.1 448 kbps', 'ac3', ['format_ac3'], 'ac3', a=audio('ac3', 448*K, 48000, '5.1'))
add('ac3_stereo_192', 'AC3 - Stereo 192 kbps', 'ac3', ['format_ac3'], 'ac3', a=audio('ac3', 192*K, 48000, 'stereo'))
add('au_pcm', 'AU - CD quality', 'au', ['format_au'], 'au', a=audio('pcm_s16be', 0, 44100, 'stereo'))
add('f4a_aac_192', 'F4A - 192 kbps', 'f4a', ['format_f4a'], 'f4a', a=audio('aac', 192*K, 44100, 'stereo'))
add('mka_vorbis_192', 'MKA Vorbis - 192 kbps', 'mka', ['format_mka'], 'mka', a=audio('libvorbis', 192*K, 48000, 'stereo'))
add('mka_flac', 'MKA FLAC - Lossless', 'mka', ['format_mka'], 'mka', a=audio('flac', 0, 48000, 'stereo'))
add('wma_192', 'WMA - 192 kbps', 'wma', ['format_wma'], 'wma', a=audio('wmav2', 192*K, 44100, 'stereo'))
add('wma_128', 'WMA - 128 kbps', 'wma', ['format_wma'], 'wma', a=audio('wmav2', 128*K, 44100, 'stereo'))

# ---- Images (one frame each) and animated GIF
add('jpg_same', 'JPG - Same as source', 'jpg', ['image_jpg', 'default_preset'], 'jpg', video('mjpeg', quality=2))
add('jpg_1080', 'JPG - Full HD 1920x1080', 'jpg', ['image_jpg'], 'jpg', video('mjpeg', FHD, quality=2))
add('png_same', 'PNG - Same as source', 'png', ['image_png'], 'png', video('png'))
add('png_1080', 'PNG - Full HD 1920x1080', 'png', ['image_png'], 'png', video('png', FHD))
add('bmp_same', 'BMP - Same as source', 'bmp', ['image_bmp'], 'bmp', video('bmp'))
add('tiff_same', 'TIFF - Same as source', 'tiff', ['image_tiff'], 'tiff', video('tiff'))
add('webp_same', 'WEBP - Same as source', 'webp', ['image_webp'], 'webp', video('libwebp', quality=75))
add('gif_480', 'Animated GIF - 480 px', 'gif', ['image_gif', 'default_preset'], 'gif', video('gif', (480, 480), fps=10))
add('gif_320', 'Animated GIF - 320 px', 'gif', ['image_gif'], 'gif', video('gif', (320, 320), fps=10))

# ---- Devices
def device(pid, name, tag, icon, size, bitrate, fmt='mp4', enc='libx264', a=None):
    add(pid, name, fmt, [tag], icon, video(enc, size, bitrate), a or AAC192)

device('apple_iphone', 'iPhone', 'device_apple', 'iphone', FHD, 8*M)
device('apple_ipad', 'iPad', 'device_apple', 'ipad', FHD, 8*M)
device('apple_tv', 'Apple TV', 'device_apple', 'tv', FHD, 10*M)
device('samsung_galaxy', 'Samsung Galaxy phone', 'device_samsung', 'android_phone', FHD, 8*M)
device('samsung_galaxy_tab', 'Samsung Galaxy Tab', 'device_samsung', 'tablet', FHD, 8*M)
device('samsung_tv', 'Samsung Smart TV', 'device_samsung', 'tv', FHD, 12*M)
device('google_pixel', 'Google Pixel', 'device_google', 'android_phone', FHD, 8*M)
device('huawei_phone', 'Huawei phone', 'device_huawei', 'android_phone', FHD, 8*M)
device('xiaomi_phone', 'Xiaomi phone', 'device_xiaomi', 'android_phone', FHD, 8*M)
device('oneplus_phone', 'OnePlus phone', 'device_oneplus', 'android_phone', FHD, 8*M)
device('motorola_phone', 'Motorola phone', 'device_motorola', 'android_phone', HD, 5*M)
device('lg_phone', 'LG phone', 'device_lg', 'android_phone', FHD, 8*M)
device('lg_tv', 'LG Smart TV', 'device_lg', 'tv', FHD, 12*M)
device('sony_xperia', 'Sony Xperia', 'device_sony', 'android_phone', FHD, 8*M)
device('sony_playstation', 'PlayStation', 'device_sony', 'console', FHD, 10*M)
device('microsoft_xbox', 'Xbox', 'device_microsoft', 'console', FHD, 10*M)
device('nintendo_switch', 'Nintendo Switch', 'device_nintendo', 'console', HD, 5*M)
device('amazon_fire_tablet', 'Amazon Fire tablet', 'device_amazon', 'tablet', HD, 4*M)
device('android_phone', 'Android phone', 'device_android', 'android_phone', HD, 4*M)
device('android_tablet', 'Android tablet', 'device_android', 'tablet', FHD, 6*M)
device('tv_1080p', 'TV - Full HD', 'device_tv', 'tv', FHD, 12*M, fmt='mkv')
device('tv_4k', 'TV - 4K Ultra HD', 'device_tv', 'tv', UHD, 35*M, fmt='mkv', enc='libx265')
next(p for p in presets if p['id'] == 'android_phone')['tags'].append('default_preset')

GROUP_NAMES = {
    'format_general_video': 'General video', 'format_dvd_video': 'DVD', 'format_hd_video': 'HD video',
    'format_4k_video': '4K video', 'format_upscale': 'Upscale', 'format_html5_video': 'HTML5 video',
    'format_online_video': 'Online video', 'format_web_compatible_video': 'Web compatible video',
    'format_3gpp__gsm': '3GPP (GSM)', 'format_3gpp2__cdma': '3GPP2 (CDMA)', 'format_avi': 'AVI',
    'format_flv__flash_video': 'FLV (Flash video)', 'format_m2ts__mpeg2_ts': 'M2TS (MPEG-2 TS)',
    'format_mkv': 'MKV', 'format_mov__quicktime': 'MOV (QuickTime)', 'format_mp4': 'MP4',
    'format_hevc': 'HEVC', 'format_mpg': 'MPG', 'format_ogv': 'OGV', 'format_swf': 'SWF',
    'format_m4v': 'M4V', 'format_mxf': 'MXF', 'format_webm_vp8': 'WebM', 'format_wmv': 'WMV',
    'format_general_audio': 'General audio', 'format_aac': 'AAC', 'format_audio_apple': 'Apple audio',
    'format_flac': 'FLAC', 'format_mp3': 'MP3', 'format_ogg': 'OGG', 'format_wav': 'WAV',
    'format_aiff': 'AIFF', 'format_ac3': 'AC3', 'format_au': 'AU', 'format_f4a': 'F4A',
    'format_mka': 'MKA', 'format_wma': 'WMA',
    'device_apple': 'Apple', 'device_samsung': 'Samsung', 'device_google': 'Google',
    'device_huawei': 'Huawei', 'device_xiaomi': 'Xiaomi', 'device_oneplus': 'OnePlus',
    'device_motorola': 'Motorola', 'device_lg': 'LG', 'device_sony': 'Sony',
    'device_microsoft': 'Microsoft', 'device_nintendo': 'Nintendo', 'device_amazon': 'Amazon',
    'device_android': 'Android', 'device_tv': 'TV',
    'image_jpg': 'JPG', 'image_png': 'PNG', 'image_bmp': 'BMP', 'image_tiff': 'TIFF',
    'image_webp': 'WEBP', 'image_gif': 'GIF',
}
groups = [{'tag': t, 'name': n, 'icon': t} for t, n in GROUP_NAMES.items()]
catalogue = {'version': 1, 'groups': groups, 'presets': presets}
with open(os.path.join(ROOT, 'Resources', 'Presets', 'StandardPresets.json'), 'w') as f:
    json.dump(catalogue, f, indent=1, ensure_ascii=False)
    f.write('\n')

# ---- USB identities (vendor, product) of devices in MTP/PTP mode -> preset
DEVICES = [
    ('05AC', '12A8', 'apple_iphone', 'Apple iPhone'),
    ('05AC', '12A0', 'apple_iphone', 'Apple iPhone 4S'),
    ('05AC', '1297', 'apple_iphone', 'Apple iPhone 4'),
    ('05AC', '12AB', 'apple_ipad', 'Apple iPad'),
    ('05AC', '12A9', 'apple_ipad', 'Apple iPad 2'),
    ('05AC', '12A4', 'apple_ipad', 'Apple iPad (3rd generation)'),
    ('04E8', '6860', 'samsung_galaxy', 'Samsung Galaxy phone'),
    ('04E8', '6860', 'samsung_galaxy_tab', 'Samsung Galaxy Tab'),
    ('04E8', '6866', 'samsung_galaxy', 'Samsung Galaxy phone'),
    ('18D1', '4EE1', 'google_pixel', 'Google Pixel'),
    ('18D1', '4EE2', 'google_pixel', 'Google Pixel'),
    ('18D1', '4EE1', 'android_tablet', 'Google Nexus tablet'),
    ('12D1', '107E', 'huawei_phone', 'Huawei phone'),
    ('2717', 'FF40', 'xiaomi_phone', 'Xiaomi phone'),
    ('2717', 'FF48', 'xiaomi_phone', 'Xiaomi phone'),
    ('2A70', 'F003', 'oneplus_phone', 'OnePlus phone'),
    ('22B8', '2E82', 'motorola_phone', 'Motorola phone'),
    ('22B8', '2E76', 'motorola_phone', 'Motorola phone'),
    ('1004', '633E', 'lg_phone', 'LG phone'),
    ('1004', '631C', 'lg_phone', 'LG phone'),
    ('057E', '2000', 'nintendo_switch', 'Nintendo Switch'),
]
rows = []
for vendor, product, preset, name in DEVICES:
    rows.append({'name': 'device', 'array': [
        {'name': 'vendorID', 'string': vendor},
        {'name': 'productID', 'string': product},
        {'name': 'presetID', 'string': preset},
        {'name': 'displayName', 'string': name},
    ]})
with open(os.path.join(ROOT, 'Resources', 'devices.json'), 'w') as f:
    json.dump({'name': 'devices', 'array': rows}, f, indent=1, ensure_ascii=False)
    f.write('\n')
print(len(presets), 'presets,', len(rows), 'device rows')
