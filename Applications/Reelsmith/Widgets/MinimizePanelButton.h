#pragma once

#include <QToolButton>

namespace Velmora {

// Tool button that collapses and expands a panel. It floats over its parent on the top edge of
// an anchor widget and follows the anchor; its state is the property "isMinimized".
class MinimizePanelButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(bool isMinimized READ isMinimized WRITE setIsMinimized NOTIFY isMinimizedChanged)

public:
    MinimizePanelButton(QWidget* parent, QWidget* anchor, QWidget* panel);
    ~MinimizePanelButton() override;

    bool isMinimized() const { return m_minimized; }
    void setIsMinimized(bool minimized);
    // Shows or hides the panel without changing the property.
    void MinimizePanel(bool minimize);
    void UpdateMinimizePanelButtonPosition();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void isMinimizedChanged();

private:
    QWidget* m_panel;
    QWidget* m_anchor;
    bool m_minimized = false;
};

} // namespace Velmora
