#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QMouseEvent;

namespace Velmora::Utils {

// A transparent overlay that lies over a window and carries one popup widget. It shows and
// hides with its popup, closes the popup on a click beside it and, when modal, dims what lies
// under it and ignores such clicks. The owner sizes, places and raises the overlay.
class ModalPopup : public QWidget
{
    Q_OBJECT

public:
    static const QColor DefaultBackgroundColor;

    explicit ModalPopup(QWidget* parent = nullptr);
    ~ModalPopup() override;

    // Detaches the carried popup (handed back parentless, not deleted) and carries `popup`.
    void SetPopup(QWidget* popup);
    QWidget* GetPopup() const { return m_popup; }
    void SetPopupPosition(const QPoint& position);
    QRect GetPopupGeometry() const;
    void SetModal(bool modal);
    bool IsModal() const { return m_modal; }
    void SetBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    QColor GetBackgroundColor() const { return m_backgroundColor; }
    bool PopupContainsMouse(QMouseEvent* event) const;
    bool FilterMouseEvent(QMouseEvent* event) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void Closed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_popup;
    QColor m_backgroundColor;
    bool m_modal = false;
};

} // namespace Velmora::Utils
