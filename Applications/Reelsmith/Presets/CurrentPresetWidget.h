#pragma once

#include <QWidget>

#include <memory>

class QListWidgetItem;

namespace Ui {
class CurrentPresetWidget;
} // namespace Ui

namespace Velmora {

// A larger summary of one preset: a big icon, its group and name, format, resolution, codecs,
// a page on its hardware acceleration, and the buttons "All Formats" and "Customize".
class CurrentPresetWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CurrentPresetWidget(QWidget* parent = nullptr);
    ~CurrentPresetWidget() override;

    // Shows the preset of a preset-list item; an item without a preset changes nothing.
    void SetCurrentPresetItem(QListWidgetItem* item);
    void RefillCurrentPresetItem();

    void SetPresetIcon(const QIcon& icon);
    void SetPresetName(const QString& text);
    void SetGroupName(const QString& text);
    void SetFormatName(const QString& text);
    void SetResolution(const QString& text);
    void SetVideoCodecName(const QString& text);
    void SetAudioCodecName(const QString& text);
    // The translated name of a preset group (0 Popular to 5 Users); empty for any other value.
    static QString GetPresetTypeName(int type);
    void SetAccelerationDescription(QListWidgetItem* item);

    Ui::CurrentPresetWidget& GetUi() { return *m_ui; }

signals:
    void SettingsButtonClicked();
    void AllFormatsButtonClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::CurrentPresetWidget> m_ui;
    // A copy of the item shown last: the lists may delete their items at any time.
    std::unique_ptr<QListWidgetItem> m_item;
};

} // namespace Velmora
