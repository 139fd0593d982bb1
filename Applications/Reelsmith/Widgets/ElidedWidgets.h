#pragma once
// A label and a combo box that fit a narrow window: they may become narrower than their text,
// which they then draw elided (the label at its end, the combo box in its middle, as suits
// paths), with the whole text as tool tip.

#include <QComboBox>
#include <QLabel>

namespace Velmora::Converter {

class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as drawn at the label's present width.
    QString ShownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class ElidedComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ElidedComboBox(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The current text as drawn at the box's present width.
    QString ShownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;
};

} // namespace Velmora::Converter
