#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Velmora {

namespace App {
class ISettingsManager;
} // namespace App

// A small frameless hint window: bold header, body text with links, a close button and an
// optional never-show-again check box whose state is stored under `dontShowKey`. The hint never
// places itself: its owner calls Show() and then moves it. GUI thread only.
class ToolTipWidget : public QWidget
{
    Q_OBJECT

public:
    ToolTipWidget(QWidget* parent, bool withCheckBox);
    ~ToolTipWidget() override;

    void SetHeaderText(const QString& text);
    void SetBodyText(const QString& text);
    void SetCheckBoxText(const QString& text);
    void SetMainWidgetName(const QString& name);
    void SetParentWidgetState(Qt::WindowStates state) { m_parentState = state; }
    // The widest the hint may be when it next shows; its texts wrap to stay within. 0: no limit.
    void SetWidthLimit(int width) { m_widthLimit = width; }

    // The store of the never-show-again choice; the application's settings when none is set.
    void SetSettingsManager(std::shared_ptr<App::ISettingsManager> settings);

    bool IsPointerOutside() const { return m_pointerOutside; }
    bool WasShown() const { return m_shownBefore; }

    bool showOnce = false;
    std::string dontShowKey;

public slots:
    void Show();

protected:
    // The pointer's way in and out is told by the window system: nothing polls it.
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // While shown, a mouse press anywhere outside the hint closes it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<App::ISettingsManager> Settings() const;
    void FitSize();

    bool m_pointerOutside = false;
    bool m_withCheckBox;
    bool m_shownBefore = false;
    int m_widthLimit = 0;
    QString m_bodyText;
    Qt::WindowStates m_parentState;
    std::shared_ptr<App::ISettingsManager> m_settings;
    QWidget* m_mainWidget;
    QLabel* m_header;
    QLabel* m_body;
    QCheckBox* m_checkBox;
    QPushButton* m_closeButton;
};

} // namespace Velmora
