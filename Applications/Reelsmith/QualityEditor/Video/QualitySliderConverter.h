#pragma once
// Maps the video quality editor's slider position to a bitrate and back. The map is piecewise
// linear with breakpoints at a quarter, a half, one and two times a reference bitrate (the one
// the item's preset chooses by itself), so the middle of the slider always stands for the
// preset's own bitrate.
//
// The reference is clamped into [minimum, maximum] first (a reference outside the bounds has
// no monotonic map), and no width or slope of zero is ever divided by: any bounds, a zero
// range included, give finite positions and bitrates.

#include <cstdint>

namespace Velmora::Converter {

class QualitySliderConverter
{
public:
    void Initialize(int minPosition, int maxPosition, uint64_t minBitrate, uint64_t maxBitrate,
                    uint64_t referenceBitrate);

    uint64_t GetBitrate(int position) const;
    int GetPosition(uint64_t bitrate) const;

    // Breakpoints: the positions of 0.25x, 0.5x, 1x and 2x the reference bitrate.
    int GetP0() const { return m_p0; }
    int GetP1() const { return m_p1; }
    int GetP2() const { return m_p2; }
    int GetP3() const { return m_p3; }
    uint64_t GetReferenceBitrate() const { return m_reference; }

private:
    int m_p0 = 0;
    int m_p1 = 0;
    int m_p2 = 0;
    int m_p3 = 0;
    int m_minPosition = 0;
    int m_maxPosition = 0;
    uint64_t m_reference = 0;
    uint64_t m_minBitrate = 0;
    uint64_t m_maxBitrate = 0;
};

} // namespace Velmora::Converter
