#pragma once
// Small media written at test time (hand-made headers, so no encoder is involved) and paths in
// the run folder.

#include "Support/TestSupport.h"

#include <QDir>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace Velmora::Test {

inline std::string Fixture(const char* name)
{
    return FixturePath(name).toStdString();
}

// A fresh folder under the run folder.
inline std::filesystem::path FreshFolder()
{
    const QString path = RunFolder() + "/media-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return std::filesystem::path(path.toStdString());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A YUV4MPEG2 header with `frames` frames of 4:4:4 video, each a diagonal colour ramp. With
// `frames` 0 only the header is written (for hostile sizes).
inline std::string Y4m(int width, int height, int frames)
{
    std::string data =
        "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 Ip A1:1 C444\n";
    for (int f = 0; f < frames; ++f) {
        data += "FRAME\n";
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    data += char(uint8_t(plane == 0 ? 16 + (x * 200) / width
                                                    : 128 + ((plane == 1 ? y : x + y) % 64) - 32));
    }
    return data;
}

inline void PutLe(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xff);
}

// A PCM WAV header (16-bit) with the given rate and channel count and a little silence.
inline std::string Wav(uint32_t sampleRate, uint16_t channels)
{
    const uint32_t dataBytes = 4096;
    std::string s = "RIFF";
    PutLe(s, 36 + dataBytes, 4);
    s += "WAVEfmt ";
    PutLe(s, 16, 4);
    PutLe(s, 1, 2); // PCM
    PutLe(s, channels, 2);
    PutLe(s, sampleRate, 4);
    PutLe(s, uint32_t(uint64_t(sampleRate) * channels * 2), 4);
    PutLe(s, uint16_t(channels * 2), 2);
    PutLe(s, 16, 2);
    s += "data";
    PutLe(s, dataBytes, 4);
    s += std::string(dataBytes, '\0');
    return s;
}

} // namespace Velmora::Test
