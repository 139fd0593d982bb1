/*
 * Turns a bitmap into compressed bytes and back. FromImage tries JPEG for opaque pictures and
 * falls back to PNG when no bytes result; ToImage decodes with the format name stored beside them.
 */
#include "TranscodeBase/PreviewPicture.h"

#include "MediaEngine/PreviewFrame.h"

#include <QBuffer>

namespace Velmora {

namespace {

// JPEG quality for opaque pictures (1 best, 31 worst): rows look the same as with the bitmap.
constexpr int kJpegScale = 3;

// An alpha channel alone does not rule out JPEG: the picture counts as opaque if every alpha byte
// is 255.
bool IsOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    // Fixes the byte order at R, G, B, A, which puts the alpha of pixel x at 4 * x + 3.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int width = rgba.width();
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < width; ++x)
            if (line[4 * x + 3] != 255)
                return false;
    }
    return true;
}

QByteArray Encode(const QImage& image, const char* format, int quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format, quality))
        return {};
    return data;
}

} // namespace

PreviewPicture PreviewPicture::FromImage(const QImage& image)
{
    PreviewPicture picture;
    if (image.isNull())
        return picture;
    picture.m_size = image.size();
    if (IsOpaque(image)) {
        picture.m_data = Media::EncodeJpeg(image, kJpegScale);
        picture.m_format = "JPG";
    }
    if (picture.m_data.isEmpty()) {
        // Transparency (or no JPEG encoder): lossless.
        picture.m_data = Encode(image, "PNG", -1);
        picture.m_format = "PNG";
    }
    // When both encoders fail, the size is cleared too, so a null picture never reports
    // dimensions.
    if (picture.m_data.isEmpty())
        picture.m_size = {};
    return picture;
}

QImage PreviewPicture::ToImage() const
{
    if (IsNull())
        return {};
    QImage image;
    if (!image.loadFromData(m_data, m_format))
        return {};
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace Velmora
