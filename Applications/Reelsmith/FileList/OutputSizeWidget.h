#pragma once
// Two small composite widgets for a file-list row: the expected output size with an icon and a
// drop-down marker, and the same with a quality text. Each publishes its visual state
// ("normal", "hover", "pressed", "disabled") in the dynamic property "stateTag".

#include <QWidget>

class Ui_OutputSizeWidget;
class Ui_QualityWidget;

namespace Velmora::Converter {
class ElidingTextLabel;
} // namespace Velmora::Converter

namespace Velmora {

// Shared state tracking of the two widgets.
class StateTaggedWidget : public QWidget
{
    Q_OBJECT

public:
    void setStateTag(QString tag);
    void UpdateState();
    bool IsUnderCursor() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    explicit StateTaggedWidget(QWidget* parent);
    // The label whose enabled state also counts (disabled label: disabled widget).
    virtual QWidget* WatchedLabel() const = 0;
    // Sets the initial state and starts following the mouse; called once the labels exist.
    void TrackState();

private:
    bool IsDisabled() const;

    bool m_underCursor = false;
};

class OutputSizeWidget : public StateTaggedWidget
{
    Q_OBJECT

public:
    explicit OutputSizeWidget(QWidget* parent = nullptr);
    ~OutputSizeWidget() override;

    Converter::ElidingTextLabel* GetOutputFilesize() const;
    Converter::ElidingTextLabel* GetOutputDropDown() const;
    Converter::ElidingTextLabel* GetOutputSizeIcon() const;

protected:
    QWidget* WatchedLabel() const override;

private:
    Ui_OutputSizeWidget* m_ui;
};

class QualityWidget : public StateTaggedWidget
{
    Q_OBJECT

public:
    explicit QualityWidget(QWidget* parent = nullptr);
    ~QualityWidget() override;

    Converter::ElidingTextLabel* GetQualityLabel() const;
    Converter::ElidingTextLabel* GetOutputFilesize() const;
    Converter::ElidingTextLabel* GetQualityDropDown() const;
    Converter::ElidingTextLabel* GetOutputSizeIcon() const;

protected:
    QWidget* WatchedLabel() const override;

private:
    Ui_QualityWidget* m_ui;
};

} // namespace Velmora
