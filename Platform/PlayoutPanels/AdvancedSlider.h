#pragma once
// A horizontal slider whose handle is a thumb object: keyboard steps of the handle are reported
// by the thumb's stepped(int) instead of moving the slider, so the owner decides what a step is.
// A right-hand strip of `reservedRight` pixels is kept free of thumbs (a label floats there).

#include <QSlider>

namespace Velmora::Gui {

class AdvancedSliderThumb : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // -1 or +1 per key press (Left/Down, Right/Up; PageUp/PageDown by ten).
    void stepped(int steps);
};

class AdvancedSlider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(QString styleTag READ StyleTag WRITE SetStyleTag)

public:
    explicit AdvancedSlider(QWidget* parent = nullptr);

    AdvancedSliderThumb* GetPlayThumb() const { return m_thumb; }
    QString StyleTag() const { return m_styleTag; }
    void SetStyleTag(const QString& tag) { m_styleTag = tag; }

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

private:
    AdvancedSliderThumb* m_thumb = nullptr;
    QString m_styleTag;
};

} // namespace Velmora::Gui
