#pragma once

#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class QListWidgetItem;
class Ui_InGroupItem;

namespace Velmora {

// One preset shown as a row: icon, name, format, resolution, codecs and an acceleration badge
// with a help button. Filled from a preset list item.
class InGroupItem : public QWidget
{
    Q_OBJECT

public:
    explicit InGroupItem(QWidget* parent);
    ~InGroupItem() override;

    void SetGroupItem(QListWidgetItem* item);
    void SetPresetName(const QString& text);
    void SetFormatName(const QString& text);
    void SetResolution(const QString& text);
    void SetVideoCodecName(const QString& text);
    // An empty text hides the label (its old text stays).
    void SetAudioCodecName(const QString& text);
    void SetPresetIcon(const QIcon& icon);
    void SetAccelerationIcon(const QIcon& icon);
    void ShowTooltipButton(bool show);

    int GetAccelerationType() const { return m_accelerationType; }
    // The text ShowTooltip shows for the current acceleration type (empty: none).
    QString TooltipText() const;

public slots:
    void OnTooltipButtonClicked();
    void ShowTooltip();

private:
    std::unique_ptr<Ui_InGroupItem> m_ui;
    int m_accelerationType = -1;
};

extern const QColor ITEM_BORDER_COLOR;
extern const QColor ITEM_HIGHLIGHT_COLOR;

// Delegate of the group popup: row highlight, acceleration badge, separator line.
class InGroupItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    InGroupItemDelegate(bool wide, QObject* parent);

    QIcon GetAdditionalIcon(int type, QStyle::State state) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_wide;
};

} // namespace Velmora
