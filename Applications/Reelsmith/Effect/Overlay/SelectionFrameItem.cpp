/*
 * Keeps a draggable rectangle inside a work rect, paints it with its picture or text, and reports
 * it as fractions of that rect. Placement goes through SetFrameInScene(), which clamps, asks for a
 * new caption when the size changed, repaints and calls the handler; dragging, SetImage() and
 * RestoreAspectRatio() all end there. SetWorkRect() only stores the rect, so it has to be set
 * before a frame is placed or converted. A drag runs from MousePress() through MouseMove() to
 * MouseRelease(), sharing the grip, press point and press frame. Caption images arrive later
 * through a callback that repaints and tells the handler.
 */
#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameItem.h"

#include "Applications/Reelsmith/Effect/Overlay/LatestPictureMaker.h"

#include "TranscodeBase/CaptionsGenerator.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Velmora::Gui {

namespace {
constexpr double kGrip = 6.0; // half the side of a handle
constexpr double kCaptionGap = 4.0;
} // namespace

// The callback captures this and touches m_captionImage and m_handler. m_captionMaker is declared
// after both and is therefore destroyed before them; keep that order.
SelectionFrameItem::SelectionFrameItem(ISelectionFrameEventHandler* handler)
    : m_handler(handler)
    , m_captionMaker(std::make_unique<LatestPictureMaker>([this](const QImage& image) {
        m_captionImage = image;
        update();
        if (m_handler)
            m_handler->OnNeedUpdate();
    }))
{
    m_font.setFamily("Sans Serif");
}

// Defined here because the header only forward-declares LatestPictureMaker, and unique_ptr needs
// the complete type to delete it.
SelectionFrameItem::~SelectionFrameItem() = default;

void SelectionFrameItem::SetText(const QString& text)
{
    m_text = text;
    RequestCaption();
}

void SelectionFrameItem::SetFont(const QFont& font)
{
    m_font = font;
    RequestCaption();
}

void SelectionFrameItem::SetFillColor(const QColor& color)
{
    m_fill = color;
    RequestCaption();
}

void SelectionFrameItem::SetOutlineColor(const QColor& color)
{
    m_outline = color;
    RequestCaption();
}

// An image must exist exactly when there is text, and no request may be running. Text in a frame
// without size has no image, so it does not count as ready.
bool SelectionFrameItem::CaptionReady() const
{
    return m_captionImage.isNull() == m_text.isEmpty() && !m_captionMaker->IsBusy();
}

void SelectionFrameItem::RequestCaption()
{
    // Drawing a long text takes long: the caption is drawn on a worker at the frame's size and
    // laid into the frame when it paints.
    m_captionSize = m_frame.size().toSize();
    // Nothing can be drawn without text or size, so the request is cancelled and the old image
    // dropped instead of being left to stand in.
    if (m_text.isEmpty() || m_captionSize.isEmpty()) {
        m_captionMaker->Cancel();
        m_captionImage = QImage();
        update();
        return;
    }
    // Text, font, colours and size are copied into the job, so later setter calls on the GUI
    // thread cannot change what the worker reads.
    const CaptionStyle style{m_text, m_font, m_fill, m_outline};
    const QSize size = m_captionSize;
    m_captionMaker->Request([style, size] {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without the fill, garbage would show around the
        // letters.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        DrawCaption(painter, QRectF(QPointF(0, 0), QSizeF(size)), style);
        painter.end();
        return image;
    });
}

// With a work rect at (100, 50) of 640 x 360, fractions (0.25, 0.5, 0.5, 0.5) become x 260, y 230,
// width 320, height 180. ToFractions() is the inverse.
QRectF SelectionFrameItem::ToScene(const QRectF& f) const
{
    return QRectF(f.x() * m_workRect.width() + m_workRect.x(), f.y() * m_workRect.height() + m_workRect.y(),
                  f.width() * m_workRect.width(), f.height() * m_workRect.height());
}

QRectF SelectionFrameItem::ToFractions(const QRectF& s) const
{
    // Guards the divisions below and gives the handler all zeros for a frame without size,
    // whatever its position.
    if (m_workRect.width() <= 0 || m_workRect.height() <= 0 || s.width() <= 0 || s.height() <= 0)
        return QRectF(0, 0, 0, 0);
    return QRectF((s.x() - m_workRect.x()) / m_workRect.width(),
                  (s.y() - m_workRect.y()) / m_workRect.height(), s.width() / m_workRect.width(),
                  s.height() / m_workRect.height());
}

// Keeps the size where it can and shifts the frame instead: in a work rect spanning 0 to 640, a
// frame at x 600 with width 100 moves to x 540. Without a usable work rect the frame is returned
// unchanged.
QRectF SelectionFrameItem::KeptInside(QRectF r) const
{
    if (m_workRect.width() <= 0 || m_workRect.height() <= 0)
        return r;
    // The size is cut first so that the upper bound of each clamp below is not under its lower
    // bound.
    r.setWidth(std::min(r.width(), m_workRect.width()));
    r.setHeight(std::min(r.height(), m_workRect.height()));
    r.moveLeft(std::clamp(r.x(), m_workRect.left(), m_workRect.right() - r.width()));
    r.moveTop(std::clamp(r.y(), m_workRect.top(), m_workRect.bottom() - r.height()));
    return r;
}

void SelectionFrameItem::SetFrameInScene(const QRectF& rect)
{
    // Has to run before m_frame changes, because boundingRect() is computed from it and the scene
    // needs the old area to erase it.
    prepareGeometryChange();
    // A pure move keeps the rounded size, so the existing caption image is reused and no worker
    // request is made.
    m_frame = KeptInside(rect);
    if (!m_text.isEmpty() && m_frame.size().toSize() != m_captionSize)
        RequestCaption();
    update();
    if (m_handler)
        m_handler->OnSelectionFrameGeometryChanged(ToFractions(m_frame));
}

void SelectionFrameItem::SetImage(const QPixmap& pixmap, const QRectF& frame)
{
    m_pixmap = pixmap;
    SetFrameInScene(frame);
}

// The longer side is kept and the other derived from it: with ratio 2, a 100 x 100 frame becomes
// 200 x 100. The minimum side is applied next, then the result is shrunk to fit the work rect.
void SelectionFrameItem::RestoreAspectRatio()
{
    const double a = m_aspectRatio;
    const QRectF r = m_frame;
    if (a <= 0 || r.height() <= 0 || r.width() / r.height() == a)
        return;
    double w0 = r.width(), h0 = r.height();
    if (r.width() > r.height())
        h0 = r.width() / a;
    else
        w0 = r.height() * a;
    // Raising one side to the minimum raises the other by the ratio. With ratio 0.5, a frame 12
    // wide and 20 high gives w0 = 10, which is under 16, so the result is 16 x 32.
    const double h1 = w0 < kMinimumSide ? kMinimumSide / a : h0;
    const double w1 = h1 < kMinimumSide ? kMinimumSide * a : std::max(kMinimumSide, w0);
    const QRectF s = m_workRect.isValid() ? m_workRect : r;
    double w = w1, h = std::max(kMinimumSide, h1);
    // Each of these three steps only shrinks the frame and recomputes the other side, so a later
    // step cannot undo an earlier one. With top 0, centre 30 and height 80, the height becomes 60
    // and spans 0 to 60.
    if (r.x() + w1 > s.right()) {
        w = s.right() - r.x();
        h = w / a;
    }
    const double c = r.y() + r.height() / 2;
    if (c - h / 2 < s.top()) {
        h = (c - s.top()) * 2;
        w = a * h;
    }
    if (c + h / 2 > s.bottom()) {
        h = (s.bottom() - c) * 2;
        w = a * h;
    }
    SetFrameInScene(QRectF(r.x(), c - h / 2, w, h));
}

QString SelectionFrameItem::GetInfoCaption() const
{
    const QRectF f = ToFractions(m_frame);
    return QString("%1%, %2%  %3% x %4%")
        .arg(qRound(100 * f.x()))
        .arg(qRound(100 * f.y()))
        .arg(qRound(100 * f.width()))
        .arg(qRound(100 * f.height()));
}

// Must cover everything paint() draws, or traces stay behind when the frame moves. The caption can
// be wider than a small frame, hence the union; its font and gap must match those in paint().
QRectF SelectionFrameItem::boundingRect() const
{
    const QFontMetricsF metrics(QFont(INFO_CAPTION_FONT_FAMILY, 9));
    const double caption = metrics.height() + 2 * kCaptionGap;
    return m_frame.adjusted(-kGrip - 1, -kGrip - 1 - caption, kGrip + 1, kGrip + 1)
        .united(QRectF(m_frame.x(), m_frame.y() - caption, metrics.horizontalAdvance(GetInfoCaption()) + 12,
                       caption));
}

void SelectionFrameItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_frame.width() <= 0 || m_frame.height() <= 0)
        return;
    p->setRenderHint(QPainter::Antialiasing, true);
    // Transparency 0 gives opacity 1, 51 gives 0.8 and 255 gives 0. It applies to the content
    // only; opacity is put back to 1 so the frame and handles stay visible.
    const double opacity = (255 - std::clamp(m_transparency, 0, 255)) / 255.0;
    if (!m_pixmap.isNull()) {
        p->setOpacity(opacity);
        p->drawPixmap(m_frame, m_pixmap, QRectF(m_pixmap.rect()));
        p->setOpacity(1.0);
    }
    if (!m_text.isEmpty() && !m_captionImage.isNull()) {
        p->setOpacity(opacity);
        // The image is stretched to the frame, so while a resize waits for its new caption the old
        // one is shown scaled.
        p->drawImage(m_frame, m_captionImage, QRectF(m_captionImage.rect()));
        p->setOpacity(1.0);
    }
    // The frame: dark outline under a light dashed line, with handles.
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(QColor(0, 0, 0, 200), 3));
    p->drawRect(m_frame);
    p->setPen(QPen(Qt::white, 1, Qt::DashLine));
    p->drawRect(m_frame);
    p->setPen(QPen(Qt::black, 1));
    p->setBrush(Qt::white);
    const QPointF corners[] = {m_frame.topLeft(),
                               m_frame.topRight(),
                               m_frame.bottomLeft(),
                               m_frame.bottomRight(),
                               QPointF(m_frame.center().x(), m_frame.top()),
                               QPointF(m_frame.center().x(), m_frame.bottom()),
                               QPointF(m_frame.left(), m_frame.center().y()),
                               QPointF(m_frame.right(), m_frame.center().y())};
    for (const QPointF& c : corners)
        p->drawRect(QRectF(c.x() - kGrip / 2, c.y() - kGrip / 2, kGrip, kGrip));
    // The info caption above the frame.
    const QFont captionFont(INFO_CAPTION_FONT_FAMILY, 9);
    const QFontMetricsF metrics(captionFont);
    const QString caption = GetInfoCaption();
    const QRectF box(m_frame.x(), m_frame.y() - metrics.height() - 2 * kCaptionGap,
                     metrics.horizontalAdvance(caption) + 10, metrics.height() + kCaptionGap);
    p->setPen(INFO_CAPTION_FRAME_COLOR);
    p->setBrush(INFO_CAPTION_BACKGROUND_COLOR);
    p->drawRect(box);
    p->setFont(captionFont);
    p->setPen(INFO_CAPTION_TEXT_COLOR);
    p->drawText(box, Qt::AlignCenter, caption);
}

// Edges are caught within 8 units on either side. For a frame spanning x 100 to 300 and y 100 to
// 200, (304, 150) gives Right, (200, 150) gives Move and (310, 150) gives None.
SelectionFrameItem::Grip SelectionFrameItem::GripAt(const QPointF& q) const
{
    if (m_frame.width() <= 0 || m_frame.height() <= 0)
        return None;
    const double g = kGrip + 2;
    const bool left = std::abs(q.x() - m_frame.left()) <= g, right = std::abs(q.x() - m_frame.right()) <= g;
    const bool top = std::abs(q.y() - m_frame.top()) <= g, bottom = std::abs(q.y() - m_frame.bottom()) <= g;
    // The edge tests above measure distance to an endless line; these limit them to the frame's
    // own extent.
    const bool inX = q.x() >= m_frame.left() - g && q.x() <= m_frame.right() + g;
    const bool inY = q.y() >= m_frame.top() - g && q.y() <= m_frame.bottom() + g;
    if (!inX || !inY)
        return None;
    // Corners go before sides because a point at a corner also matches two sides. On a very small
    // frame left wins over right and top over bottom.
    if (top && left)
        return TopLeft;
    if (top && right)
        return TopRight;
    if (bottom && left)
        return BottomLeft;
    if (bottom && right)
        return BottomRight;
    if (left)
        return Left;
    if (right)
        return Right;
    if (top)
        return Top;
    if (bottom)
        return Bottom;
    return Move;
}

Qt::CursorShape SelectionFrameItem::CursorOf(Grip grip)
{
    switch (grip) {
    case Move:
        return Qt::SizeAllCursor;
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Works from the frame and point stored at the press, not from the last position, so clamping does
// not add up: going past an edge and back returns the frame to where it was. A move is left
// unclamped here, since SetFrameInScene() does that.
QRectF SelectionFrameItem::Dragged(const QPointF& point) const
{
    const QPointF d = point - m_pressPoint;
    QRectF r = m_pressFrame;
    if (m_grip == Move) {
        r.translate(d);
        return r;
    }
    double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    if (m_grip == Left || m_grip == TopLeft || m_grip == BottomLeft)
        left = std::min(left + d.x(), right - kMinimumSide);
    if (m_grip == Right || m_grip == TopRight || m_grip == BottomRight)
        right = std::max(right + d.x(), left + kMinimumSide);
    if (m_grip == Top || m_grip == TopLeft || m_grip == TopRight)
        top = std::min(top + d.y(), bottom - kMinimumSide);
    if (m_grip == Bottom || m_grip == BottomLeft || m_grip == BottomRight)
        bottom = std::max(bottom + d.y(), top + kMinimumSide);
    // Clamping the sides here keeps the opposite edge still; left to KeptInside(), an overshoot
    // would shift the whole frame.
    if (m_workRect.isValid()) {
        left = std::max(left, m_workRect.left());
        top = std::max(top, m_workRect.top());
        right = std::min(right, m_workRect.right());
        bottom = std::min(bottom, m_workRect.bottom());
    }
    r = QRectF(QPointF(left, top), QPointF(right, bottom));
    if (m_keepAspect && m_aspectRatio > 0) {
        // The dragged side leads; the other follows, anchored at the opposite edge.
        const bool horizontal = m_grip == Left || m_grip == Right
            || ((m_grip == TopLeft || m_grip == TopRight || m_grip == BottomLeft || m_grip == BottomRight)
                && std::abs(d.x()) >= std::abs(d.y()));
        // With ratio 2, a 200 x 100 frame pulled 40 to the right becomes 240 x 120. At a corner,
        // the axis with the larger movement leads.
        if (horizontal) {
            const double h = r.width() / m_aspectRatio;
            if (m_grip == TopLeft || m_grip == TopRight)
                r.setTop(r.bottom() - h);
            else
                r.setHeight(h);
        } else {
            const double w = r.height() * m_aspectRatio;
            if (m_grip == TopLeft || m_grip == BottomLeft)
                r.setLeft(r.right() - w);
            else
                r.setWidth(w);
        }
    }
    return r;
}

bool SelectionFrameItem::MousePress(const QPointF& point)
{
    m_grip = GripAt(point);
    if (m_grip == None)
        return false;
    m_pressPoint = point;
    m_pressFrame = m_frame;
    return true;
}

// Without a button, or when the press missed the frame, only the hover cursor is updated and the
// event is left to the caller. During a drag, each move reports the new frame to the handler.
bool SelectionFrameItem::MouseMove(const QPointF& point, bool buttonDown)
{
    if (!buttonDown || m_grip == None) {
        if (m_handler)
            m_handler->OnCursorChanged(CursorOf(GripAt(point)));
        return false;
    }
    SetFrameInScene(Dragged(point));
    return true;
}

void SelectionFrameItem::MouseRelease()
{
    m_grip = None;
}

} // namespace Velmora::Gui
