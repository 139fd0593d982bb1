/*
 * Draws a horizontal groove with flagged spans on it and carries child buttons along it, each
 * placed by the value it holds. PixelOf and ValueAt are the one mapping between values and pixels:
 * painting, thumb placement, groove presses and thumb drags go through them, and both depend on
 * the groove margin and the right contents margin. A change of either margin or of the widget's
 * size therefore has to place the listed thumbs again. Dragging a thumb changes that thumb's
 * value, dragging the groove changes the slider's own, and the step keys change neither: they
 * leave as a signal of the hidden play thumb.
 */
#include "PlayoutPanels/AdvancedSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Velmora::Gui {

namespace {

constexpr int kGrooveHeight = 4;

bool IsCutThumb(const QString& type)
{
    return type == "CutBegin" || type == "CutEnd";
}

} // namespace

// ---- thumb ----------------------------------------------------------------------------------

AdvancedSliderThumb::AdvancedSliderThumb(AdvancedSlider* slider)
    : QAbstractButton(slider)
    , m_slider(slider)
{
    // Without focus of its own, a clicked thumb leaves the keyboard, and so the step keys, where
    // they were.
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

void AdvancedSliderThumb::setValue(int value)
{
    // An equal value stops here, so a handler that writes the same value back cannot start a loop.
    // Values are stored as given, not clamped to the slider's range.
    if (value == m_value)
        return;
    // Value and position are both settled before the signal, so a handler reads them up to date.
    m_value = value;
    if (m_slider)
        m_slider->PlaceThumb(this);
    emit valueChanged(value);
}

void AdvancedSliderThumb::SetTypeText(const QString& text)
{
    m_typeText = text;
    // The size depends on the kind and PlaceThumb centres by the size, so the resize has to come
    // first.
    resize(sizeHint());
    if (m_slider)
        m_slider->PlaceThumb(this);
    update();
}

QSize AdvancedSliderThumb::sizeHint() const
{
    if (IsCutThumb(m_typeText))
        return {9, 20};
    if (m_typeText == "CutGap")
        return {5, 14};
    return {14, 14};
}

void AdvancedSliderThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (IsCutThumb(m_typeText)) {
        // A bracket: the begin opens to the right, the end to the left.
        const bool begin = m_typeText == "CutBegin";
        QPainterPath path;
        const qreal bar = 3.0;
        const qreal x = begin ? r.left() : r.right() - bar;
        path.addRoundedRect(QRectF(x, r.top(), bar, r.height()), 1, 1);
        const qreal foot = r.width();
        path.addRect(QRectF(begin ? r.left() : r.right() - foot, r.top(), foot, 2));
        path.addRect(QRectF(begin ? r.left() : r.right() - foot, r.bottom() - 2, foot, 2));
        p.fillPath(path, isEnabled() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
        return;
    }
    if (m_typeText == "CutGap") {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.color(QPalette::Disabled, QPalette::WindowText));
        p.drawRoundedRect(r, 2, 2);
        return;
    }
    p.setPen(QPen(pal.color(QPalette::Window), 1.5));
    p.setBrush(isEnabled() ? pal.color(QPalette::WindowText) : pal.color(QPalette::Mid));
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
}

void AdvancedSliderThumb::mousePressEvent(QMouseEvent* event)
{
    // Kept in screen coordinates: during a drag the thumb moves under the cursor, and its own
    // coordinates move with it.
    m_pressX = event->globalPos().x();
    m_dragging = false;
    QAbstractButton::mousePressEvent(event);
}

void AdvancedSliderThumb::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_movable || !(event->buttons() & Qt::LeftButton) || !m_slider) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    if (!m_dragging) {
        // One pixel sideways already starts a drag; vertical movement alone does not.
        if (std::abs(event->globalPos().x() - m_pressX) < 1)
            return;
        m_dragging = true;
        emit dragStarted();
    }
    const int x = m_slider->mapFromGlobal(event->globalPos()).x();
    // The thumb's centre goes to the cursor; the offset at which it was grabbed is not kept.
    setValue(m_slider->ValueAt(x));
    event->accept();
}

void AdvancedSliderThumb::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // A drag is no click.
        setDown(false);
        // Cleared before the signal, so IsDragged() is already false inside a dragFinished
        // handler.
        m_dragging = false;
        emit dragFinished();
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

// ---- slider ---------------------------------------------------------------------------------

AdvancedSlider::AdvancedSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // Stays out of m_thumbs, so placing, finding and removing thumbs pass it by; it serves as the
    // sender of stepped().
    m_thumb = new AdvancedSliderThumb(this);
    m_thumb->hide();
    setMinimumHeight(24);
}

AdvancedSlider::~AdvancedSlider() = default;

AdvancedSliderThumb* AdvancedSlider::addThumb(const QString& tag)
{
    // Tags are not checked for duplicates; lookups and removal take the first match. Qt does not
    // show a child added to a parent that is already visible, so the caller then has to show the
    // thumb.
    auto* thumb = new AdvancedSliderThumb(this);
    m_thumbs.append({tag, thumb});
    PlaceThumb(thumb);
    return thumb;
}

void AdvancedSlider::removeThumb(const QString& tag)
{
    for (int i = 0; i < m_thumbs.size(); ++i) {
        if (m_thumbs[i].first != tag)
            continue;
        AdvancedSliderThumb* thumb = m_thumbs[i].second;
        m_thumbs.removeAt(i);
        // The thumb may be the sender of the signal being handled: it goes when that returns.
        thumb->hide();
        // Drops all connections to the thumb's signals, so listeners hear nothing more from it
        // before it is deleted, not even the dragFinished of a drag in progress.
        thumb->disconnect();
        thumb->deleteLater();
        return;
    }
}

QList<AdvancedSliderThumb*> AdvancedSlider::thumbs() const
{
    QList<AdvancedSliderThumb*> list;
    for (const auto& entry : m_thumbs)
        list.append(entry.second);
    return list;
}

AdvancedSliderThumb* AdvancedSlider::thumb(const QString& tag) const
{
    for (const auto& entry : m_thumbs)
        if (entry.first == tag)
            return entry.second;
    return nullptr;
}

void AdvancedSlider::setRanges(const QList<Range>& ranges)
{
    m_ranges = ranges;
    update();
}

void AdvancedSlider::SetGrooveMargin(int margin)
{
    m_grooveMargin = std::max(0, margin);
    for (const auto& entry : m_thumbs)
        PlaceThumb(entry.second);
    update();
}

void AdvancedSlider::SetRangeColor(const QColor& color)
{
    m_rangeColor = color;
    update();
}

int AdvancedSlider::GrooveRight() const
{
    // The last pixel of the groove, counted from 0: width 200, margin 8 and no reserved strip give
    // 200 - 1 - 0 - 8 = 191.
    return width() - 1 - contentsMargins().right() - m_grooveMargin;
}

int AdvancedSlider::PixelOf(int value) const
{
    const int span = maximum() - minimum();
    const int left = m_grooveMargin;
    // An empty range has no scale to divide by, so everything sits at the left end.
    if (span <= 0)
        return left;
    const double pixels = GrooveRight() - left;
    // With the groove from 8 to 191 and a range of 0 to 1000, value 500 lies 91.5 pixels in,
    // rounds to 92 and gives pixel 100. A value outside the range lands beyond the groove.
    return left + int(std::lround(double(value - minimum()) * pixels / span));
}

int AdvancedSlider::ValueAt(int x) const
{
    const int left = m_grooveMargin;
    const int pixels = GrooveRight() - left;
    if (pixels <= 0)
        return minimum();
    // The inverse of PixelOf, but only to the nearest pixel: in the same example pixel 100 gives
    // 92 * 1000 / 183, rounded to 503, not 500. The product is taken in double because a long
    // range would overflow an int.
    const double value = minimum() + double(x - left) * (maximum() - minimum()) / pixels;
    return std::clamp(int(std::lround(value)), minimum(), maximum());
}

void AdvancedSlider::PlaceThumb(AdvancedSliderThumb* thumb) const
{
    const QSize size = thumb->size();
    // Centres the thumb on its pixel: one 14 wide at pixel 100 starts at 93.
    const int x = PixelOf(thumb->value()) - size.width() / 2;
    thumb->move(x, (height() - size.height()) / 2);
}

void AdvancedSlider::updateThumbLayout()
{
    // A new reservedRight counts only when layoutDirty is set; otherwise the present margin stays.
    // The margin must be set before the thumbs are placed, since GrooveRight() reads it. A changed
    // slider range also needs this call, as setting the range moves no thumb.
    setContentsMargins(0, 0, layoutDirty ? reservedRight : contentsMargins().right(), 0);
    layoutDirty = false;
    for (const auto& entry : m_thumbs)
        PlaceThumb(entry.second);
    update();
}

void AdvancedSlider::keyPressEvent(QKeyEvent* event)
{
    int steps = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        steps = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        steps = 1;
        break;
    case Qt::Key_PageDown:
        steps = -10;
        break;
    case Qt::Key_PageUp:
        steps = 10;
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
    // The slider's own value stays as it is; the owner turns the steps into a move.
    emit m_thumb->stepped(steps);
}

void AdvancedSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || maximum() <= minimum()) {
        QSlider::mousePressEvent(event);
        return;
    }
    event->accept();
    // Pressed state comes first, so sliderPressed precedes the jump and the jump is reported as
    // sliderMoved. With jumpOnClick off the press moves nothing, but a following drag still does.
    setSliderDown(true);
    if (jumpOnClick)
        setSliderPosition(ValueAt(event->pos().x()));
}

void AdvancedSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (isSliderDown() && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        setSliderPosition(ValueAt(event->pos().x()));
        return;
    }
    QSlider::mouseMoveEvent(event);
}

void AdvancedSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (isSliderDown() && event->button() == Qt::LeftButton) {
        event->accept();
        // Emits sliderReleased, which closes the drag opened by the press.
        setSliderDown(false);
        return;
    }
    QSlider::mouseReleaseEvent(event);
}

void AdvancedSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const int left = m_grooveMargin;
    const int right = GrooveRight();
    // Centres the groove vertically: at height 24 it starts at 10, and the spans, 2 pixels larger
    // above and below, at 8.
    const qreal top = (height() - kGrooveHeight) / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(pal.color(QPalette::Mid));
    p.drawRoundedRect(QRectF(left, top, std::max(0, right - left), kGrooveHeight), 2, 2);
    const QColor highlight = m_rangeColor.isValid() ? m_rangeColor : pal.color(QPalette::Highlight);
    for (const Range& range : m_ranges) {
        // Spans without the flag are kept in the list but not drawn.
        if (!range.flag)
            continue;
        const int a = PixelOf(std::min(range.start, range.end));
        const int b = PixelOf(std::max(range.start, range.end));
        p.setBrush(isEnabled() ? highlight : pal.color(QPalette::Disabled, QPalette::WindowText));
        // The ends may come in either order, and a span narrower than a pixel still gets one, so
        // short spans stay visible on a long range.
        p.drawRect(QRectF(a, top - 2, std::max(1, b - a), kGrooveHeight + 4));
    }
}

void AdvancedSlider::resizeEvent(QResizeEvent* event)
{
    QSlider::resizeEvent(event);
    for (const auto& entry : m_thumbs)
        PlaceThumb(entry.second);
}

} // namespace Velmora::Gui
