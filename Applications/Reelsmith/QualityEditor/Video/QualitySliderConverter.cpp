/*
 * Converts between slider positions and bitrates along a chain of straight segments. Initialize
 * must run first: it fixes the bounds and the breakpoints that both directions share. GetBitrate
 * interpolates within the segment that holds the position; GetPosition inverts this and takes its
 * slopes from GetBitrate's values at the breakpoints, so the two agree apart from rounding.
 */
#include "Applications/Reelsmith/QualityEditor/Video/QualitySliderConverter.h"

#include <algorithm>

namespace Velmora::Converter {

namespace {

// a / b, or 0 for a zero width.
double Slope(double rise, double width)
{
    return width == 0.0 ? 0.0 : rise / width;
}

// Difference of two bitrates of a monotonic map: never wraps below zero.
double Rise(uint64_t to, uint64_t from)
{
    return to >= from ? double(to - from) : -double(from - to);
}

uint64_t ToBitrate(double value)
{
    if (!(value > 0.0))
        return 0;
    // This is the largest double below 2^64; converting 2^64 or more to uint64_t would be
    // undefined. The test above also turns NaN into 0.
    if (value >= 18446744073709549568.0)
        return UINT64_MAX;
    return uint64_t(value);
}

} // namespace

void QualitySliderConverter::Initialize(int minPosition, int maxPosition, uint64_t minBitrate,
                                        uint64_t maxBitrate, uint64_t referenceBitrate)
{
    m_minPosition = minPosition;
    m_maxPosition = std::max(minPosition, maxPosition);
    m_minBitrate = minBitrate;
    m_maxBitrate = std::max(minBitrate, maxBitrate);
    m_reference = std::clamp(referenceBitrate, m_minBitrate, m_maxBitrate);

    const int L = m_minPosition;
    const int range = m_maxPosition - m_minPosition;
    const double R = double(m_reference);
    const double m = double(m_minBitrate);
    m_p2 = L + range / 2;
    // A minimum at or above a quarter or half of the reference leaves no room for the lower
    // segments, so their breakpoints collapse onto the left end. For positions 0 to 100 and a
    // reference of 1000, a minimum of 100 gives m_p0 = 16 and m_p1 = 32, 300 gives 0 and 25, and
    // 600 gives 0 and 0.
    if (m >= 0.25 * R) {
        m_p0 = L;
        m_p1 = m >= 0.5 * R ? L : L + range / 4;
    } else {
        m_p0 = L + range / 6;
        m_p1 = L + 2 * (range / 6);
    }
    m_p3 = 2 * m_reference < m_maxBitrate ? m_p2 + range / 4 : m_maxPosition;
}

uint64_t QualitySliderConverter::GetBitrate(int position) const
{
    if (position <= m_minPosition)
        return m_minBitrate;
    if (position >= m_maxPosition)
        return m_maxBitrate;
    const double R = double(m_reference);
    double x0 = 0, y0 = 0, slope = 0;
    if (position <= m_p0) {
        x0 = m_minPosition;
        y0 = double(m_minBitrate);
        slope = Slope(0.25 * R - y0, m_p0 - m_minPosition);
    } else if (position <= m_p1) {
        x0 = m_p0;
        y0 = double(GetBitrate(m_p0));
        slope = Slope(0.5 * R - y0, m_p1 - m_p0);
    } else if (position <= m_p2) {
        x0 = m_p1;
        y0 = double(GetBitrate(m_p1));
        slope = Slope(R - y0, m_p2 - m_p1);
    } else if (position < m_p3) {
        x0 = m_p2;
        y0 = R;
        // GetBitrate(m_p3) ends in the last branch or at the maximum because the test above is
        // strict; with <= it could call itself without end.
        slope = Slope(Rise(GetBitrate(m_p3), m_reference), m_p3 - m_p2);
    } else {
        x0 = m_p3;
        y0 = 2.0 * R;
        slope = Slope(double(m_maxBitrate) - y0, m_maxPosition - m_p3);
    }
    // Adding 0.5 rounds to the nearest bitrate. With bounds of 100 and 10000, reference 1000 and
    // positions 0 to 100, position 60 gives 1000 + 10 * 40 = 1400.
    return ToBitrate(y0 + (position - x0) * slope + 0.5);
}

int QualitySliderConverter::GetPosition(uint64_t bitrate) const
{
    if (bitrate <= m_minBitrate)
        return m_minPosition;
    if (bitrate >= m_maxBitrate)
        return m_maxPosition;
    const double R = double(m_reference);
    const double f = R > 0 ? double(bitrate) / R : 0.0;
    double x0 = 0, y0 = 0, slope = 0;
    if (f < 0.25) {
        x0 = m_minPosition;
        y0 = double(m_minBitrate);
        slope = Slope(Rise(GetBitrate(m_p0), m_minBitrate), m_p0 - m_minPosition);
    } else if (f < 0.5) {
        x0 = m_p0;
        y0 = m_p0 > m_minPosition ? 0.25 * R : double(m_minBitrate);
        slope = Slope(Rise(GetBitrate(m_p1), GetBitrate(m_p0)), m_p1 - m_p0);
    } else if (f < 1) {
        x0 = m_p1;
        y0 = m_p1 > m_minPosition ? 0.5 * R : double(m_minBitrate);
        slope = Slope(Rise(GetBitrate(m_p2), GetBitrate(m_p1)), m_p2 - m_p1);
    } else if (f < 2) {
        x0 = m_p2;
        y0 = R;
        slope = Slope(Rise(GetBitrate(m_p3), GetBitrate(m_p2)), m_p3 - m_p2);
    } else {
        x0 = m_p3;
        y0 = 2.0 * R;
        slope = Slope(Rise(m_maxBitrate, GetBitrate(m_p3)), m_maxPosition - m_p3);
    }
    // A flat or zero-width segment has no inverse, so its start is returned.
    if (!(slope > 0.0))
        return int(x0);
    const double position = x0 + (double(bitrate) - y0) / slope + 0.5;
    return int(std::clamp(position, double(m_minPosition), double(m_maxPosition)));
}

} // namespace Velmora::Converter
