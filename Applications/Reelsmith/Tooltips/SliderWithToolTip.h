#pragma once
// A slider that shows a small label with a caller-supplied text floating just above its handle
// while the user drags, scrolls or steps it with the keyboard. The label ("toolTipText") is a
// separate frameless tool-tip window, so it may reach beyond the slider.

#include <QRect>
#include <QSlider>

class QLabel;

namespace Velmora::Converter {

class SliderWithToolTip : public QSlider
{
    Q_OBJECT

public:
    explicit SliderWithToolTip(QWidget* parent = nullptr);

    void SetToolTipText(const QString& text);
    QString GetToolTipText() const;
    // Moves the label above the handle rectangle found by the last paint.
    void SetToolTipPosition();
    QLabel* GetToolTipLabel() const { return m_label; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowLabel();

    QRect m_handle;
    QLabel* m_label = nullptr;
};

} // namespace Velmora::Converter
