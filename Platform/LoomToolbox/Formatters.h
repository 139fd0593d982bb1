#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace Velmora::Util {

// Size units of FormatFileSize; Auto picks the largest unit that keeps the value >= 1.
enum SizeUnit {
    Auto = 0,
    Bytes,
    KiloBytes,
    MegaBytes,
    GigaBytes,
    TeraBytes
};

// "512 B", "1.5 MB": `kilo` is 1000 (decimal) or 1024; precision -1 chooses by size.
QString FormatFileSize(long long bytes, int precision = -1, int unit = Auto, int kilo = 1000);
// Decimals that suit a size: none below 1 MB, one below 1 GB, two above (units of 1000).
int PrecisionForFileSize(long long bytes);
// Bits per second as "128 kbps" or "2.5 Mbps"; empty for zero or negative values.
QString FormatBitrate(long long bitsPerSecond);
// Seconds as text with the given format ("HH:mm:ss", "mm:ss", "H:mm:ss"); hours never wrap.
QString DurationInSecondsToString(long seconds, const QString& format = "HH:mm:ss");

inline QString Utf8ToQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}
inline std::string QStringToUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace Velmora::Util
