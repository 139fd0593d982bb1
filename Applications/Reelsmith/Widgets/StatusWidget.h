#pragma once
// The status line of a file-list row: a plain message (with an icon on success) or, for
// warnings and errors, a clickable message. The mode is published in the dynamic property
// "statusMessageStyle" for the style sheet.

#include "LoomPane.h"

#include <QLabel>

namespace Velmora::Converter {

class IconButton;

class StatusWidget : public LoomPane
{
    Q_OBJECT

public:
    enum Mode : int {
        Default = 0,
        Processing = 1,
        Success = 2,
        Warning = 3,
        Error = 4
    };

    explicit StatusWidget(QWidget* parent = nullptr);
    ~StatusWidget() override;

    void SetMode(Mode mode);
    void SetText(const QString& text);
    Mode GetMode() const { return m_mode; }

signals:
    void Clicked();

private:
    void SetStyleTag(Mode mode);

    struct UI;
    UI* m_ui;
    Mode m_mode = Default;
};

} // namespace Velmora::Converter
