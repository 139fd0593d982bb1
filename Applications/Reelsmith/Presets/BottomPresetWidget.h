#pragma once

#include <QWidget>

#include <memory>

class QListWidgetItem;

namespace Ui {
class BottomPresetWidget;
} // namespace Ui

namespace Velmora {

// A one-line summary of a preset: its icon, name, format, resolution, video and audio codec,
// and a "Customize" button.
class BottomPresetWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BottomPresetWidget(QWidget* parent = nullptr);
    ~BottomPresetWidget() override;

    // Shows the preset of a preset-list item; an item without a preset changes nothing.
    void SetCurrentPresetWidget(QListWidgetItem* item);
    void RefillCurrentPresetItem();

    void SetPresetIcon(const QIcon& icon);
    void SetPresetName(const QString& text);
    void SetFormatName(const QString& text);
    void SetResolution(const QString& text);
    void SetVideoCodecName(const QString& text);
    void SetAudioCodecName(const QString& text);

    Ui::BottomPresetWidget& GetUi() { return *m_ui; }

signals:
    void SettingsButtonClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::BottomPresetWidget> m_ui;
    // A copy of the item shown last: the lists may delete their items at any time.
    std::unique_ptr<QListWidgetItem> m_item;
};

} // namespace Velmora
