/*
 * Turns caption text into outlined glyph paths and paints them into a rectangle, either on a
 * caller's painter or on a transparent picture of its own. For the picture, the fractional frame
 * is first cut to whole output pixels, which give the picture its size. The PNG writer then
 * encodes that same picture, so each route ends in one drawing routine.
 */
#include "TranscodeBase/CaptionsGenerator.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Velmora {

void DrawCaption(QPainter& painter, const QRectF& frame, const CaptionStyle& style)
{
    if (style.text.isEmpty() || frame.width() <= 0 || frame.height() <= 0)
        return;
    const QStringList lines = style.text.split('\n');
    QFont font = style.font;
    // A line gets three quarters of its share of the height, at least 4 pixels: two lines in a
    // 90-pixel frame give int(33.75) = 33.
    font.setPixelSize(std::max(4, int(frame.height() / std::max(1, int(lines.size())) * 0.75)));
    const QFontMetricsF metrics(font);
    QPainterPath path;
    double y = frame.y() + metrics.ascent();
    for (const QString& line : lines) {
        path.addText(QPointF(frame.x() + 2, y), font, line);
        y += metrics.lineSpacing();
    }
    // Wider text is narrowed to the frame rather than running out of it.
    const QRectF bounds = path.boundingRect();
    painter.save();
    painter.setClipRect(frame);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (bounds.width() > frame.width() - 4 && bounds.width() > 0) {
        // Only x is scaled, around the text's left edge, so baselines and height stay: 400-wide
        // text in a 204-wide frame gets factor 0.5.
        const double s = (frame.width() - 4) / bounds.width();
        painter.translate(frame.x() + 2, 0);
        painter.scale(s, 1);
        painter.translate(-(frame.x() + 2), 0);
    }
    painter.setPen(QPen(style.outline, std::max(1.0, font.pixelSize() / 16.0), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(style.fill);
    painter.drawPath(path);
    painter.restore();
}

CaptionsGenerator::CaptionsGenerator()
{
    style.font = QFont("Sans Serif");
    style.font.setBold(true);
}

QRect CaptionsGenerator::PixelFrame() const
{
    return QRect(int(std::trunc(frame.x() * resolution.width())),
                 int(std::trunc(frame.y() * resolution.height())),
                 int(std::trunc(frame.width() * resolution.width())),
                 int(std::trunc(frame.height() * resolution.height())));
}

QImage CaptionsGenerator::GenerateImage() const
{
    const QRect pixels = PixelFrame();
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return QImage();
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawCaption(painter, QRectF(QPointF(0, 0), QSizeF(pixels.size())), style);
    painter.end();
    return image;
}

bool CaptionsGenerator::GenerateImage(const QString& path) const
{
    const QImage image = GenerateImage();
    if (image.isNull())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool saved = image.save(&file, "PNG");
    file.close();
    // Buffered bytes may reach the disk only in close(), so the error is read after it.
    return saved && file.error() == QFileDevice::NoError;
}

} // namespace Velmora
