#pragma once
// The pop-up list of a row's applied effects, one entry per group ("Trim", "Transform video",
// ...) with its picture, and a Remove button that asks to take the current group off the item.
// Removing the last entry hides the pop-up.

#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class Ui_EffectListWidget;
class QListWidget;
class QPushButton;

namespace Velmora {

inline const char* const EFFECT_ITEM_BACKGROUND_COLOR_DEFAULT = "#282D3B";
inline const char* const EFFECT_ITEM_BACKGROUND_COLOR_HOVERED = "#323948";
inline const char* const EFFECT_ITEM_BACKGROUND_COLOR_PRESSED = "#1C202A";
inline const char* const EFFECT_ITEM_TEXT_COLOR_DEFAULT = "#B0B5BB";
inline const char* const EFFECT_ITEM_TEXT_COLOR_PRESSED = "#3399FF";

// Paints one group: its picture at the left and its translated name.
class EffectItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class EffectListWidget : public QWidget
{
    Q_OBJECT

public:
    // Roles of a row besides the untranslated name (Qt::DisplayRole).
    enum Role {
        IconRole = Qt::UserRole + 1,
        PressedIconRole = Qt::UserRole + 2,
        TranslatedNameRole = Qt::UserRole + 3
    };

    // Always a parentless pop-up, whatever `parent` says.
    explicit EffectListWidget(QWidget* parent = nullptr);
    ~EffectListWidget() override;

    // Fills the list with the groups' untranslated names; an empty list changes nothing.
    void ShowEffectsList(const QStringList& names);
    void UpdateListSize();
    QListWidget* GetList() const;
    QPushButton* GetRemoveButton() const;
    // The translated name of a group ("QObject" context); empty for an unknown group.
    static QString TranslatedGroupName(const QString& name);

signals:
    void RemoveEffectsGroupRequested(QString effectGroup);
    void Closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnRemoveClicked();

    std::unique_ptr<Ui_EffectListWidget> m_ui;
};

} // namespace Velmora
