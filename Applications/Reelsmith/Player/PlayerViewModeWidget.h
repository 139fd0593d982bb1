#pragma once
// The pair of check buttons "Input" and "Output" under the video: the source as it is, or the
// expected output. A click on the selected button changes nothing.

#include "Applications/Reelsmith/Player/PlayerTypes.h"

#include <QWidget>

#include <memory>

class QPushButton;

namespace Velmora::Converter {

class PlayerViewModeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PlayerViewModeWidget(QWidget* parent = nullptr);
    ~PlayerViewModeWidget() override;

    QPushButton* GetInputButton() const;
    QPushButton* GetOutputButton() const;
    int GetMode() const;

public slots:
    void SetCheckedViewMode(Velmora::PlayerViewMode mode);
    // `mode` as bits: 1 the Input button, 2 the Output button.
    void SetEnabledViewMode(Velmora::PlayerViewMode mode, bool enabled);
    void SetVisibleViewMode(Velmora::PlayerViewMode mode, bool visible);

signals:
    void ChangeViewMode(Velmora::PlayerViewMode playerViewMode);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    void OnClicked(PlayerViewMode mode);
    void RetranslateUi();
    std::unique_ptr<Impl> m_impl;
};

} // namespace Velmora::Converter
