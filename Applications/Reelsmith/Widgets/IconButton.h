#pragma once
// A push button made of a picture and a text, styled entirely by the style sheet ("imageLabel"
// shows what the style sheet gives it for the button's name and dynamic properties).

#include "StylizedButton.h"

#include <QLabel>

class LoomPane;
class QVBoxLayout;

namespace Velmora::Converter {

class IconButton : public StylizedButton
{
    Q_OBJECT
    Q_PROPERTY(QString buttonText READ getButtonText WRITE setButtonText)

public:
    explicit IconButton(QWidget* parent = nullptr);
    ~IconButton() override;

    void SetButtonText(const QString& text);
    void setButtonText(const QString& text) { SetButtonText(text); }
    QString getButtonText() const;
    void SetAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace Velmora::Converter
