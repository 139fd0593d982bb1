#pragma once
// The "Save without converting" panel under the rotate and trim pages: a save button that shows
// the save's progress and can cancel it, a button that resets the effects standing in the way,
// a hint line with a question mark, a one-time pop-up hint and the reset-effects question. The
// hosting page fills in its texts and decides when the buttons are enabled.

#include "Applications/Reelsmith/Common/Progress.h"
#include "Velmora/Pointers.h"

#include "TranscodeBase/LossyFlags.h"

#include <QWidget>

class QPushButton;

namespace Velmora {
class ProgressButton;
class ToolTipWidget;
} // namespace Velmora

namespace Velmora::Converter {

class ItemLosslessSaverWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int leftContentMargin READ GetLeftContentMargin WRITE SetLeftContentMargin)
    Q_PROPERTY(int rightContentMargin READ GetRightContentMargin WRITE SetRightContentMargin)
    Q_PROPERTY(int topContentMargin READ GetTopContentMargin WRITE SetTopContentMargin)
    Q_PROPERTY(int bottomContentMargin READ GetBottomContentMargin WRITE SetBottomContentMargin)
    Q_PROPERTY(int margin READ GetMargin WRITE SetMargin)

public:
    explicit ItemLosslessSaverWidget(QWidget* parent = nullptr);
    ~ItemLosslessSaverWidget() override;

    // Header, body, object name of the hint's frame, settings key of its "Don't show again".
    void SetTextToolTip(const QString& header, const QString& body, const QString& widgetName,
                        const QString& settingsKey);
    void ShowToolTip();
    void SetTextQuestionMarkToolTip(const QString& text);
    void SetClearAllEffectsToolTip(const QString& text);
    void SetLosslessSaveEnabled(bool enabled);
    void SetClearAllEffectsEnabled(bool enabled);
    bool IsLosslessSaveEnabled() const;
    bool IsClearAllEffectsEnabled() const;
    void SetProgressEnabled(bool enabled);
    void SetProgress(const Velmora::Progress& progress);
    // Shows the reset-effects question with `text` under it; the button that closed it.
    int ShowAlertBox(const QString& text);
    // The host's answer to the item's lossy flags: nothing offered while `blocked`; else the save
    // when no effect stands in the way (LOSSY_EFFECTS_APPLIED clear), the reset of the effects when one does,
    // and the hint once the panel is in sight.
    void FollowLossyFlags(bool blocked, Velmora::Proc::LossyFlags flags);

    ProgressButton* GetSaveButton() const;
    QPushButton* GetClearAllEffectsButton() const;
    ToolTipWidget* GetToolTip() const;

    int GetLeftContentMargin() const;
    int GetRightContentMargin() const;
    int GetTopContentMargin() const;
    int GetBottomContentMargin() const;
    int GetMargin() const;
    void SetLeftContentMargin(int value);
    void SetRightContentMargin(int value);
    void SetTopContentMargin(int value);
    void SetBottomContentMargin(int value);
    void SetMargin(int value);

signals:
    void LosslessSaveRequested();
    void LosslessSaveAborted();
    void ClearAllEffectsRequested();

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Retranslate();
    void ApplyMargins();

    struct Impl;
    PropagateConstPtr<Impl> m_impl;
};

} // namespace Velmora::Converter
