/*
 * Makes read-only video frames: Create copies raw packed rows into a new image, while FromImage
 * wraps one that exists. Both return null for input they cannot use.
 */
#include "AvKinds/DataVideo.h"

#include <cstring>

namespace Velmora::Proc {

// The aspect is taken as a pair or not at all: 4:0 becomes 1:1, not 4:1.
DataVideoFF::DataVideoFF(QImage image, int64_t pts, int64_t duration, int sarNum, int sarDen)
    : m_image(std::move(image))
    , m_pts(pts)
    , m_duration(duration)
    , m_sarNum(sarNum > 0 && sarDen > 0 ? sarNum : 1)
    , m_sarDen(sarNum > 0 && sarDen > 0 ? sarDen : 1)
{
}

DataVideoPtr DataVideoFF::Create(int format, int width, int height, int sarNum, int sarDen,
                                 const uint8_t* const* planes, const int* strides)
{
    QImage::Format qt = QImage::Format_Invalid;
    switch (format) {
    case kPixelFormatBGRA:
        qt = QImage::Format_ARGB32_Premultiplied; // B, G, R, A in memory on little-endian
        break;
    case kPixelFormatRGBA:
        qt = QImage::Format_RGBA8888;
        break;
    case kPixelFormatRGB0:
        qt = QImage::Format_RGBX8888;
        break;
    default:
        return {};
    }
    // A row needs 4 bytes per pixel, so a width of 100 needs a stride of at least 400; negative
    // strides are refused too.
    if (width < 1 || height < 1 || !planes || !planes[0] || !strides || strides[0] < width * 4)
        return {};
    QImage image(width, height, qt);
    if (image.isNull())
        return {};
    // Copied row by row because source rows may be padded: at width 100 and stride 448, 400 bytes
    // are copied and 48 skipped.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), planes[0] + size_t(y) * size_t(strides[0]), size_t(width) * 4);
    return DataVideoPtr(new DataVideoFF(std::move(image), 0, 0, sarNum, sarDen));
}

DataVideoPtr DataVideoFF::FromImage(QImage image, int64_t pts, int64_t duration, int sarNum, int sarDen)
{
    if (image.isNull())
        return {};
    return DataVideoPtr(new DataVideoFF(std::move(image), pts, duration, sarNum, sarDen));
}

} // namespace Velmora::Proc
