#pragma once

#include <QWidget>

namespace Velmora::Converter {

// A transparent widget that always covers its parent completely and follows the parent's size.
class TransparentOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit TransparentOverlay(QWidget* parent);

    void ResizeToParent();

signals:
    // Emitted from every hide event, after the base handling.
    void Hidden();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace Velmora::Converter
