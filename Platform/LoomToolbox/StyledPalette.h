#pragma once

#include <QColor>
#include <QMap>
#include <QPalette>
#include <QWidget>

namespace Velmora::Util {

// Hidden widget through which the style sheet sets the application palette: each colour is a
// Qt property ("#StyledPalette { qproperty-window: #1e2126; }"), so the palette follows the
// sheet of the current theme. Colours set while the sheet is applied are installed together,
// once control returns to the event loop (or at once by Apply). Widgets the sheet does not
// style (the parts Qt paints from the palette, such as placeholder texts, the file dialog's
// panes or generated disabled icons) then match the theme. GUI thread only.
class StyledPalette : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor window READ Window WRITE SetWindow)
    Q_PROPERTY(QColor windowText READ WindowText WRITE SetWindowText)
    Q_PROPERTY(QColor base READ Base WRITE SetBase)
    Q_PROPERTY(QColor alternateBase READ AlternateBase WRITE SetAlternateBase)
    Q_PROPERTY(QColor text READ Text WRITE SetText)
    Q_PROPERTY(QColor placeholderText READ PlaceholderText WRITE SetPlaceholderText)
    Q_PROPERTY(QColor button READ Button WRITE SetButton)
    Q_PROPERTY(QColor buttonText READ ButtonText WRITE SetButtonText)
    Q_PROPERTY(QColor highlight READ Highlight WRITE SetHighlight)
    Q_PROPERTY(QColor highlightedText READ HighlightedText WRITE SetHighlightedText)
    Q_PROPERTY(QColor toolTipBase READ ToolTipBase WRITE SetToolTipBase)
    Q_PROPERTY(QColor toolTipText READ ToolTipText WRITE SetToolTipText)
    Q_PROPERTY(QColor link READ Link WRITE SetLink)
    Q_PROPERTY(QColor linkVisited READ LinkVisited WRITE SetLinkVisited)
    Q_PROPERTY(QColor light READ Light WRITE SetLight)
    Q_PROPERTY(QColor mid READ Mid WRITE SetMid)
    Q_PROPERTY(QColor dark READ Dark WRITE SetDark)
    Q_PROPERTY(QColor disabledText READ DisabledText WRITE SetDisabledText)

public:
    explicit StyledPalette(QWidget* parent = nullptr);

    QColor Window() const { return Get(QPalette::Window); }
    QColor WindowText() const { return Get(QPalette::WindowText); }
    QColor Base() const { return Get(QPalette::Base); }
    QColor AlternateBase() const { return Get(QPalette::AlternateBase); }
    QColor Text() const { return Get(QPalette::Text); }
    QColor PlaceholderText() const { return Get(QPalette::PlaceholderText); }
    QColor Button() const { return Get(QPalette::Button); }
    QColor ButtonText() const { return Get(QPalette::ButtonText); }
    QColor Highlight() const { return Get(QPalette::Highlight); }
    QColor HighlightedText() const { return Get(QPalette::HighlightedText); }
    QColor ToolTipBase() const { return Get(QPalette::ToolTipBase); }
    QColor ToolTipText() const { return Get(QPalette::ToolTipText); }
    QColor Link() const { return Get(QPalette::Link); }
    QColor LinkVisited() const { return Get(QPalette::LinkVisited); }
    QColor Light() const { return Get(QPalette::Light); }
    QColor Mid() const { return Get(QPalette::Mid); }
    QColor Dark() const { return Get(QPalette::Dark); }
    QColor DisabledText() const { return m_disabledText; }

    void SetWindow(const QColor& color) { Set(QPalette::Window, color); }
    void SetWindowText(const QColor& color) { Set(QPalette::WindowText, color); }
    void SetBase(const QColor& color) { Set(QPalette::Base, color); }
    void SetAlternateBase(const QColor& color) { Set(QPalette::AlternateBase, color); }
    void SetText(const QColor& color) { Set(QPalette::Text, color); }
    void SetPlaceholderText(const QColor& color) { Set(QPalette::PlaceholderText, color); }
    void SetButton(const QColor& color) { Set(QPalette::Button, color); }
    void SetButtonText(const QColor& color) { Set(QPalette::ButtonText, color); }
    void SetHighlight(const QColor& color) { Set(QPalette::Highlight, color); }
    void SetHighlightedText(const QColor& color) { Set(QPalette::HighlightedText, color); }
    void SetToolTipBase(const QColor& color) { Set(QPalette::ToolTipBase, color); }
    void SetToolTipText(const QColor& color) { Set(QPalette::ToolTipText, color); }
    void SetLink(const QColor& color) { Set(QPalette::Link, color); }
    void SetLinkVisited(const QColor& color) { Set(QPalette::LinkVisited, color); }
    void SetLight(const QColor& color) { Set(QPalette::Light, color); }
    void SetMid(const QColor& color) { Set(QPalette::Mid, color); }
    void SetDark(const QColor& color) { Set(QPalette::Dark, color); }
    // The text colour of disabled widgets (the disabled group's texts).
    void SetDisabledText(const QColor& color);

    // Installs the colours set so far into the application palette now.
    void Apply();

private:
    QColor Get(QPalette::ColorRole role) const { return m_colors.value(role); }
    void Set(QPalette::ColorRole role, const QColor& color);
    void ScheduleApply();

    QMap<QPalette::ColorRole, QColor> m_colors;
    QColor m_disabledText;
    bool m_applyPending = false;
};

} // namespace Velmora::Util
