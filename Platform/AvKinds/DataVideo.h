#pragma once
// Video frames passed between the playback engine, the renderer and the overlay: one picture
// with its timestamp and pixel aspect, reference counted (boost::intrusive_ptr).
//
// Usage:
//     auto frame = Velmora::Proc::DataVideoFF::Create(Velmora::Proc::kPixelFormatBGRA,
//                                                     w, h, 1, 1, planes, strides);  // copies
//     renderer->DisplayOverlayImage(frame, Velmora::Player::IVideoRenderer::AlignCenter);
//     QImage picture = frame->GetImage();   // shares the pixels, never changes them
//
// A frame never changes once made, so any thread may read it.

#include "BaseFacets/RefCount.h"

#include <QImage>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>

namespace Velmora::Proc {

// Pixel formats a frame is made from (values as the decoder library numbers them).
constexpr int kPixelFormatRGBA = 26;  // bytes R, G, B, A
constexpr int kPixelFormatBGRA = 28;  // bytes B, G, R, A; premultiplied alpha (overlays)
constexpr int kPixelFormatRGB0 = 119; // bytes R, G, B, unused (decoded video)

class IDataVideo : public virtual IRefCountable
{
public:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // The pixels: Format_RGBX8888 for video, Format_ARGB32_Premultiplied for BGRA overlays.
    virtual const QImage& GetImage() const = 0;
    virtual int64_t GetPts() const = 0;      // µs on the player's timeline
    virtual int64_t GetDuration() const = 0; // µs, 0 when unknown
    virtual int GetSarNum() const = 0;       // pixel aspect
    virtual int GetSarDen() const = 0;

protected:
    ~IDataVideo() override = default;
};

using DataVideoPtr = boost::intrusive_ptr<IDataVideo>;

class DataVideoFF final : public RefCounted<IDataVideo>
{
public:
    // Copies a packed picture of `format` (kPixelFormatBGRA, kPixelFormatRGBA or
    // kPixelFormatRGB0): `planes[0]` with `strides[0]` bytes per row. Null for a format it
    // does not know or a size below 1.
    static DataVideoPtr Create(int format, int width, int height, int sarNum, int sarDen,
                               const uint8_t* const* planes, const int* strides);
    // Takes a picture as it is (QImage shares its pixels; they are never written).
    static DataVideoPtr FromImage(QImage image, int64_t pts = 0, int64_t duration = 0, int sarNum = 1,
                                  int sarDen = 1);

    int GetWidth() const override { return m_image.width(); }
    int GetHeight() const override { return m_image.height(); }
    const QImage& GetImage() const override { return m_image; }
    int64_t GetPts() const override { return m_pts; }
    int64_t GetDuration() const override { return m_duration; }
    int GetSarNum() const override { return m_sarNum; }
    int GetSarDen() const override { return m_sarDen; }

private:
    DataVideoFF(QImage image, int64_t pts, int64_t duration, int sarNum, int sarDen);
    ~DataVideoFF() override = default;

    const QImage m_image;
    const int64_t m_pts;
    const int64_t m_duration;
    const int m_sarNum;
    const int m_sarDen;
};

} // namespace Velmora::Proc
