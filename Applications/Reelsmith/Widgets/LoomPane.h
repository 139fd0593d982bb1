#pragma once
// The styled frame the program's forms are built from: a plain QFrame that draws what the style
// sheet gives it (selectors use its object name).

#include <QFrame>
#include <QPaintEvent>

class LoomPane : public QFrame
{
    Q_OBJECT

public:
    explicit LoomPane(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags())
        : QFrame(parent, flags)
    {
    }

protected:
    // A pane without a frame shape has nothing to draw itself: its background and borders come
    // from the style sheet before this. QFrame would still ask the style to draw "no frame", and
    // the style sheet copies the palette for that on every paint (a list row holds dozens of
    // panes).
    void paintEvent(QPaintEvent* event) override
    {
        if (frameShape() != QFrame::NoFrame)
            QFrame::paintEvent(event);
    }
};
