// The main window's one-off hints: lossless merge, background mode and the help button.
#include "MainWindowHints.h"

#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/Tutorial/MainFormHelpTooltip.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"
#include "ProgramShell/ISettingsManager.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace Velmora {

void MainForm::SetupLosslessJoinTooltip()
{
    ToolTipWidget* hint = m_losslessJoinTooltip;
    hint->SetMainWidgetName("joinToolTip");
    hint->SetHeaderText(tr("<b>Would you like to merge the added files?</b>"));
    hint->SetBodyText(tr("The added clips have the same format and resolution.<br> You can merge them "
                         "almost instantly and with no quality<br> loss. Simply select the \"Merge files\" "
                         "option and choose a <br>format with the \"Swiftpass\" badge."));
    hint->SetCheckBoxText(tr("Don't show lossless merge tooltip again"));
    hint->dontShowKey = "dont_show_file_merge_tooltip";
    hint->showOnce = true;
}

void MainForm::SetupBackgroundModeToolTip()
{
    ToolTipWidget* hint = m_backgroundModeTooltip;
    hint->SetMainWidgetName("backgroundModeToolTip");
    hint->SetHeaderText(tr("<b>Background mode</b>"));
    hint->SetBodyText(tr("Use the go to background feature to reduce the<br> consumption of your PC "
                         "resources during conversion."));
    hint->SetCheckBoxText(tr("Don't show background mode tooltip again"));
    hint->dontShowKey = "dont_show_background_mode_tooltip";
    hint->showOnce = true;
}

void MainForm::AvailabilityBackgroundModeToolTipT()
{
    // Offered once the conversion is known to take a while: at least 20 seconds remaining.
    const std::int64_t remaining = m_lastProgress.remaining;
    if (remaining < 20)
        return;
    ShowBackgroundModeToolTip();
    m_backgroundModeTooltipTimer.stop();
}

void MainForm::ShowBackgroundModeToolTip()
{
    // A window watching a folder from the tray offers nothing: it would stand alone on the screen.
    if (!isVisible() || m_watchFolderMode)
        return;
    ToolTipWidget* hint = m_backgroundModeTooltip;
    hint->setEnabled(true);
    QPushButton* anchor = m_ui->minimizeToTray;
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width() - 1, 0));
    hint->Show();
    hint->move(corner.x() - hint->width(), corner.y() - hint->height());
}

void MainForm::ShowHelpButtonTooltip()
{
    m_helpButtonTooltip->show();
    m_helpButtonTooltip->raise();
    m_helpButtonTooltip->adjustSize();
    m_helpTooltipPending = false;
    if (auto settings = Settings())
        settings->Write(SETTINGS_KEY_HELP_BUTTON_TOOLTIP_SHOWN, true);
    PositionHelpButtonTooltip();
}

void MainForm::PositionHelpButtonTooltip()
{
    if (!m_helpButtonTooltip || !m_helpButtonTooltip->isVisible() || !m_ui)
        return;
    // In the top bar, between the add button and the buttons on the right, where it covers none
    // of the rows' controls; under the help button only when the bar has no room for it.
    QToolButton* button = m_ui->helpButton;
    const auto leftOf = [this](QWidget* widget) { return widget->mapTo(this, QPoint(0, 0)).x(); };
    const int left = leftOf(m_ui->addMediaButton) + m_ui->addMediaButton->width() + 24;
    int right = leftOf(button);
    for (QWidget* other :
         {static_cast<QWidget*>(m_ui->toolsButton), static_cast<QWidget*>(m_ui->settingsButton),
          static_cast<QWidget*>(m_ui->shareButton)})
        if (other->isVisible())
            right = std::min(right, leftOf(other));
    m_helpButtonTooltip->SetBeside(true);
    const int height = m_helpButtonTooltip->height();
    const int listTop = m_ui->files->mapTo(this, QPoint(0, 0)).y();
    int top = button->mapTo(this, QPoint(0, button->height() / 2)).y() - height / 2;
    top = std::min(top, listTop - height);
    if (right - 8 - left >= m_helpButtonTooltip->width() && top >= 0) {
        m_helpButtonTooltip->move(right - 8 - m_helpButtonTooltip->width(), top);
        return;
    }
    m_helpButtonTooltip->SetBeside(false);
    const QPoint mapped = button->mapTo(this, QPoint(0, 0));
    m_helpButtonTooltip->move(mapped.x() + button->width() - m_helpButtonTooltip->width(),
                              mapped.y() + button->height());
}

} // namespace Velmora
