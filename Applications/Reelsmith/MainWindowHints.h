#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace Velmora {

// Settings key: the help-button hint has been shown once.
inline constexpr const char SETTINGS_KEY_HELP_BUTTON_TOOLTIP_SHOWN[] = "helpButtonTooltipShown";

namespace Converter {

// The hint that points at the main window's help button once the user has files in the list.
class MainFormHelpTooltip : public QFrame
{
    Q_OBJECT

public:
    explicit MainFormHelpTooltip(QWidget* parent = nullptr);
    ~MainFormHelpTooltip() override;

    void Retranslate();

private:
    QLabel* m_text;
    QPushButton* m_closeButton;
};

} // namespace Converter
} // namespace Velmora
