#pragma once
// The styled frame the program's forms are built from: a plain QFrame that draws what the style
// sheet gives it (selectors use its object name).

#include <QFrame>

class LoomPane : public QFrame
{
    Q_OBJECT

public:
    explicit LoomPane(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags())
        : QFrame(parent, flags)
    {
    }
};
