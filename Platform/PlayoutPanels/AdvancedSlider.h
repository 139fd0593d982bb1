#pragma once
// A horizontal slider drawn as a groove with coloured ranges and any number of thumbs on it.
//
// The slider's own value is a position on the groove; the handle of a plain slider is not drawn.
// A press on the groove jumps there and drags the value (sliderPressed/sliderReleased frame the
// drag). Thumbs are small buttons made by addThumb(tag): each holds a value in the slider's range
// and is drawn at that position; a movable thumb can be dragged, which changes its value and
// reports dragStarted/dragFinished around the drag, and a press without a move is a click.
// Keyboard steps are reported by the play thumb's stepped(int) instead of moving the slider, so
// the owner decides what a step is. A right-hand strip of `reservedRight` pixels is kept free.
//
// Positions map to pixels linearly: the slider minimum sits `grooveMargin` pixels from the left
// edge and the maximum as far from the right edge (less the reserved strip).

#include <QAbstractButton>
#include <QList>
#include <QSlider>

namespace Velmora::Gui {

class AdvancedSlider;

class AdvancedSliderThumb : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString typeText READ TypeText WRITE SetTypeText)

public:
    explicit AdvancedSliderThumb(AdvancedSlider* slider);

    int value() const { return m_value; }
    // Moves the thumb; valueChanged(value) follows when the value changed.
    void setValue(int value);
    // The kind of thumb ("default", "CutBegin", ...): the style hook and the drawing.
    QString TypeText() const { return m_typeText; }
    void SetTypeText(const QString& text);
    bool IsMovable() const { return m_movable; }
    void SetMovable(bool movable) { m_movable = movable; }
    bool IsDragged() const { return m_dragging; }

    QSize sizeHint() const override;

signals:
    void valueChanged(int value);
    // -1 or +1 per key press (Left/Down, Right/Up; PageUp/PageDown by ten).
    void stepped(int steps);
    void dragStarted();
    void dragFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AdvancedSlider* m_slider;
    QString m_typeText;
    int m_value = 0;
    bool m_movable = true;
    bool m_dragging = false;
    int m_pressX = 0;
};

class AdvancedSlider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(QString styleTag READ StyleTag WRITE SetStyleTag)
    Q_PROPERTY(int grooveMargin READ GrooveMargin WRITE SetGrooveMargin)
    Q_PROPERTY(QColor rangeColor READ RangeColor WRITE SetRangeColor)

public:
    // A coloured span between two positions; `flag` marks the highlighted one.
    struct Range
    {
        int start = 0;
        int end = 0;
        bool flag = false;
    };

    explicit AdvancedSlider(QWidget* parent = nullptr);
    ~AdvancedSlider() override;

    // The thumb that reports keyboard steps (not drawn).
    AdvancedSliderThumb* GetPlayThumb() const { return m_thumb; }
    QString StyleTag() const { return m_styleTag; }
    void SetStyleTag(const QString& tag) { m_styleTag = tag; }

    // A new thumb with the tag, at value 0; the slider owns it.
    AdvancedSliderThumb* addThumb(const QString& tag);
    // Removes (and deletes later) the first thumb with the tag; an unknown tag does nothing.
    void removeThumb(const QString& tag);
    QList<AdvancedSliderThumb*> thumbs() const;
    AdvancedSliderThumb* thumb(const QString& tag) const;

    void setRanges(const QList<Range>& ranges);
    QList<Range> ranges() const { return m_ranges; }

    int GrooveMargin() const { return m_grooveMargin; }
    void SetGrooveMargin(int margin);
    QColor RangeColor() const { return m_rangeColor; }
    void SetRangeColor(const QColor& color);

    // Pixel x of a position, and the position at a pixel x (clamped into the range).
    int PixelOf(int value) const;
    int ValueAt(int x) const;
    // Places a thumb at its value.
    void PlaceThumb(AdvancedSliderThumb* thumb) const;

    // Lays the thumbs out again after the reserved strip or the size changed.
    void updateThumbLayout();

    // Width kept free on the right; the owner sets it and marks the layout dirty.
    int reservedRight = 0;
    bool layoutDirty = false;
    // Clicking the groove jumps there (instead of paging).
    bool jumpOnClick = true;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Pixels from the left edge to the right end of the groove.
    int GrooveRight() const;

    AdvancedSliderThumb* m_thumb = nullptr;
    QList<QPair<QString, AdvancedSliderThumb*>> m_thumbs;
    QList<Range> m_ranges;
    QString m_styleTag;
    int m_grooveMargin = 8;
    QColor m_rangeColor;
};

} // namespace Velmora::Gui
