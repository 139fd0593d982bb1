#pragma once
// Two buttons: cut here, and delete the selected fragment. Both start disabled.

#include <QWidget>

#include <memory>

class Ui_TrimControlPanel;

namespace Velmora {

class TrimControlPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TrimControlPanel(QWidget* parent = nullptr);
    ~TrimControlPanel() override;

    void SetAddMarkerEnabled(bool enabled);
    void SetCutButtonEnabled(bool enabled);

signals:
    void AddMarkerClicked();
    void CutIntervalClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui_TrimControlPanel> m_ui;
};

} // namespace Velmora
