#pragma once
// The caption picture: a text in a font, filled and outlined, fitted into its frame. The same
// drawing serves the player's overlay (live, over the picture) and the conversion (a picture of
// the frame's size in output pixels, laid over the video by the watermark mixer), so what the
// user places is what is written.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace Velmora {

struct CaptionStyle
{
    QString text; // lines split at '\n'
    QFont font;   // family, weight and style; the size follows the frame
    QColor fill = Qt::white;
    QColor outline = Qt::black;
};

// Draws the caption into `frame` (the text's lines share the frame's height) and nothing outside.
void DrawCaption(QPainter& painter, const QRectF& frame, const CaptionStyle& style);

class CaptionsGenerator
{
public:
    CaptionsGenerator();

    // The output picture's size in pixels: the frame's fractions are taken of it.
    void SetResolution(QSize size) { resolution = size; }
    // The frame's part of the output picture, in pixels (null when the frame has no pixels).
    QImage GenerateImage() const;
    // Writes GenerateImage() as PNG into a new file; false when it cannot or `path` exists
    // (a link there is not followed).
    bool GenerateImage(const QString& path) const;
    // The frame in output pixels.
    QRect PixelFrame() const;

    CaptionStyle style;
    QRectF frame{0.1, 0.75, 0.8, 0.15}; // fractions of the output picture
    QSize resolution{640, 480};
};

} // namespace Velmora
