#pragma once
// A preview picture kept compressed: an item holds a few kilobytes for its picture, not the
// whole bitmap, so a list of thousands of items stays small. Opaque pictures are kept as JPEG
// (full colour resolution, at a quality where the small picture looks the same), pictures with
// transparency as PNG (lossless). The picture is made once (on a probing worker) and decoded where it is shown.
//
// Threads: a value; copies share the same bytes and may be used on any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace Velmora {

class PreviewPicture
{
public:
    PreviewPicture() = default;

    // Compresses `image`; a null image gives a null picture.
    static PreviewPicture FromImage(const QImage& image);

    bool IsNull() const { return m_data.isEmpty(); }
    QSize Size() const { return m_size; }
    // Bytes the picture keeps.
    int ByteSize() const { return int(m_data.size()); }

    // The picture as Format_RGBA8888; null for a null picture (or bytes that do not decode).
    QImage ToImage() const;

private:
    QByteArray m_data;
    QSize m_size;
    const char* m_format = nullptr; // "JPG" or "PNG"
};

} // namespace Velmora
