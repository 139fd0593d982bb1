/*
 * Turns sizes, bit rates and durations into short display text. Sizes and megabit rates pass
 * through one number helper that drops trailing zeros, so a precision here is the most decimals
 * shown, not a fixed count. Unit names go through Qt's translation, while the digits keep a point
 * in every locale.
 */
#include "Formatters.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace Velmora::Util {

namespace {

QString UnitName(int unit)
{
    switch (unit) {
    case Bytes:
        return QCoreApplication::translate("Velmora::Util", "B");
    case KiloBytes:
        return QCoreApplication::translate("Velmora::Util", "KB");
    case MegaBytes:
        return QCoreApplication::translate("Velmora::Util", "MB");
    case GigaBytes:
        return QCoreApplication::translate("Velmora::Util", "GB");
    default:
        return QCoreApplication::translate("Velmora::Util", "TB");
    }
}

// Zeros are trimmed only behind a decimal point: "1.50" becomes "1.5" and "2.0" becomes "2", but
// "100" stays whole.
QString Number(double value, int precision)
{
    QString text = QString::number(value, 'f', precision);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text;
}

} // namespace

int PrecisionForFileSize(long long bytes)
{
    const long long magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude < 1000LL * 1000)
        return 0;
    if (magnitude < 1000LL * 1000 * 1000)
        return 1;
    return 2;
}

QString FormatFileSize(long long bytes, int precision, int unit, int kilo)
{
    // Dividing by 1 would never shrink the value, so even 5 bytes would climb to TB.
    if (kilo <= 1)
        kilo = 1000;
    const double magnitude = std::fabs(double(bytes));
    if (unit <= Auto || unit > TeraBytes) {
        unit = Bytes;
        double scaled = magnitude;
        while (scaled >= kilo && unit < TeraBytes) {
            scaled /= kilo;
            ++unit;
        }
    }
    // The sign returns here, as the unit was chosen by magnitude: -1536 with a kilo of 1024 gives
    // -1.5 KB.
    const double value = double(bytes) / std::pow(double(kilo), unit - Bytes);
    // Keeps about three digits: 1.23 MB, 12.3 MB, 123 MB.
    if (precision < 0)
        precision = unit == Bytes ? 0 : (std::fabs(value) < 10 ? 2 : (std::fabs(value) < 100 ? 1 : 0));
    // Bytes are whole, even when the caller asked for decimals.
    if (unit == Bytes)
        precision = 0;
    return Number(value, precision) + ' ' + UnitName(unit);
}

QString FormatBitrate(long long bitsPerSecond)
{
    if (bitsPerSecond <= 0)
        return QString();
    if (bitsPerSecond < 1000)
        return QString::number(bitsPerSecond) + ' ' + QCoreApplication::translate("Velmora::Util", "bps");
    if (bitsPerSecond < 1000 * 1000)
        return QString::number(std::llround(bitsPerSecond / 1000.0)) + ' '
            + QCoreApplication::translate("Velmora::Util", "kbps");
    return Number(bitsPerSecond / 1000000.0, 1) + ' ' + QCoreApplication::translate("Velmora::Util", "Mbps");
}

QString DurationInSecondsToString(long seconds, const QString& format)
{
    const bool negative = seconds < 0;
    const long total = negative ? -seconds : seconds;
    const long hours = total / 3600;
    const long minutes = total / 60 % 60;
    const long secs = total % 60;

    QString result;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        int run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        // Stays -1 for characters that are no time field; those are copied as they stand.
        long value = -1;
        if (c == 'H' || c == 'h')
            value = hours;
        else if (c == 'm')
            value = minutes;
        else if (c == 's')
            value = secs;
        // 3725 seconds give 1, 2 and 5: "H:mm:ss" shows "1:02:05", and "mm:ss" shows "02:05"
        // without the hour.
        if (value >= 0)
            result += QString("%1").arg(value, run >= 2 ? 2 : 1, 10, QChar('0'));
        else
            result += QString(run, c);
        i += run;
    }
    // One sign leads the whole text, so -5 as "mm:ss" is "-00:05".
    return negative ? '-' + result : result;
}

} // namespace Velmora::Util
