/*
 * Lists the effect groups of one row in a pop-up and reports which group to remove.
 * ShowEffectsList turns untranslated group names into rows whose roles carry the translated text
 * and two icons, and the delegate paints from those roles alone. The untranslated name stays in
 * Qt::DisplayRole, because translation, icon lookup and the removal signal all use it as the key.
 * The scroll bars are off, so a change in the number of rows has to end in UpdateListSize.
 */
#include "Applications/Reelsmith/FileList/EffectListWidget.h"

#include "ui_EffectListWidget.h"

#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QMap>
#include <QPainter>

namespace Velmora {

namespace {

// Used by both the delegate's sizeHint and UpdateListSize: if the two differed, the fixed list
// height would cut off rows or leave a gap.
constexpr int kRowHeight = 24;

// The group's picture: the effect menu's own when the program has it, else the Tools menu's.
QIcon GroupIcon(const QString& folder, const QString& name)
{
    const QString path = ":/FileList/IconsToEffectMenu/" + folder + "/" + name + ".png";
    if (QFile::exists(path))
        return QIcon(path);
    // These pictures have one form each, so with the fallback a row looks the same in its default
    // and pressed icon.
    static const QMap<QString, QString> tools{
        {"Trim", "trim"},
        {"Transform video", "rotate"},
        {"Stabilize video", "stabilization"},
        {"Watermark", "watermark"},
        {"Crop", "crop"},
        {"Adjust video", "adjustments"},
        {"Adjust audio", "audio"},
        {"Subtitles", "subtitles"},
        {"Effects", "effects"},
    };
    return QIcon(":/TopPanel/MenuTools/" + tools.value(name) + ".png");
}

} // namespace

void EffectItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QColor pen(EFFECT_ITEM_TEXT_COLOR_DEFAULT);
    QColor background(EFFECT_ITEM_BACKGROUND_COLOR_DEFAULT);
    QIcon icon = index.data(EffectListWidget::IconRole).value<QIcon>();
    const bool enabled = opt.state & QStyle::State_Enabled;
    // Hover is tested before selection, so a row that is both ends up in the pressed colours.
    if (enabled && (opt.state & QStyle::State_MouseOver))
        background = QColor(EFFECT_ITEM_BACKGROUND_COLOR_HOVERED);
    if (enabled && (opt.state & QStyle::State_Selected)) {
        pen = QColor(EFFECT_ITEM_TEXT_COLOR_PRESSED);
        background = QColor(EFFECT_ITEM_BACKGROUND_COLOR_PRESSED);
        icon = index.data(EffectListWidget::PressedIconRole).value<QIcon>();
    }
    const QRect r = opt.rect;
    painter->save();
    painter->fillRect(r, background);
    // In a row of 210 by 24 this is 210 - 194 = 16 by 24 - 8 = 16 pixels, the size of the pixmap;
    // the 194 belongs with the width in sizeHint.
    painter->drawPixmap(QRect(r.x() + 8, r.y() + 4, r.width() - 194, r.height() - 8),
                        icon.pixmap(16, 16, QIcon::Normal, QIcon::Off));
    QFont font;
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(pen);
    // Measured with the same font that draws the text, so a name longer than 112 pixels ends in an
    // ellipsis.
    const QString text = QFontMetrics(font).elidedText(
        index.data(EffectListWidget::TranslatedNameRole).toString(), Qt::ElideRight, 112);
    painter->drawText(QRect(QPoint(r.x() + 36, r.y() + 4), QPoint(r.right(), r.bottom() - 4)),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

QSize EffectItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(210, kRowHeight);
}

EffectListWidget::EffectListWidget(QWidget*)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    , m_ui(std::make_unique<Ui_EffectListWidget>())
{
    m_ui->setupUi(this);
    // The view does not own its delegate; the parent given here does.
    m_ui->effectListWidget->setItemDelegate(new EffectItemDelegate(this));
    QListWidget* list = m_ui->effectListWidget;
    // Without tracking, move events come only while a button is held, and rows would not follow
    // the pointer.
    list->setMouseTracking(true);
    // Rows fill the list's width; the list is as tall as its rows.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    m_ui->removeButton->setIcon(QIcon::fromTheme("edit-delete"));
    connect(m_ui->removeButton, &QPushButton::clicked, this, &EffectListWidget::OnRemoveClicked);
}

EffectListWidget::~EffectListWidget() = default;

QListWidget* EffectListWidget::GetList() const
{
    return m_ui->effectListWidget;
}
QPushButton* EffectListWidget::GetRemoveButton() const
{
    return m_ui->removeButton;
}

QString EffectListWidget::TranslatedGroupName(const QString& name)
{
    // The macro only marks the texts for translation; tr runs at each call, so the result follows
    // the current language.
    static const char* const groups[] = {
        QT_TRANSLATE_NOOP("QObject", "Trim"),
        QT_TRANSLATE_NOOP("QObject", "Transform video"),
        QT_TRANSLATE_NOOP("QObject", "Stabilize video"),
        QT_TRANSLATE_NOOP("QObject", "Watermark"),
        QT_TRANSLATE_NOOP("QObject", "Crop"),
        QT_TRANSLATE_NOOP("QObject", "Adjust video"),
        QT_TRANSLATE_NOOP("QObject", "Adjust audio"),
        QT_TRANSLATE_NOOP("QObject", "Subtitles"),
        QT_TRANSLATE_NOOP("QObject", "Effects"),
    };
    for (const char* group : groups)
        if (name == group)
            return QObject::tr(group);
    return QString();
}

void EffectListWidget::ShowEffectsList(const QStringList& names)
{
    if (names.isEmpty())
        return;
    QListWidget* list = m_ui->effectListWidget;
    list->clear();
    for (const QString& name : names) {
        // Building the item with the list as parent also appends it.
        auto* row = new QListWidgetItem(list);
        row->setData(Qt::DisplayRole, name);
        row->setData(TranslatedNameRole, TranslatedGroupName(name));
        row->setData(IconRole, GroupIcon("Default", name));
        row->setData(PressedIconRole, GroupIcon("Pressed", name));
    }
    // A current row from the start lets the Remove button work at once; row 0 exists because empty
    // input returned above.
    list->setCurrentRow(0);
    list->item(0)->setSelected(true);
    UpdateListSize();
}

void EffectListWidget::UpdateListSize()
{
    QListWidget* list = m_ui->effectListWidget;
    // Three rows give 72 pixels; an empty list still counts as one row, 24.
    const int height = std::max(1, list->count()) * kRowHeight;
    list->setMinimumHeight(height);
    list->setMaximumHeight(height);
    // The container is fitted before the window, whose size depends on it.
    m_ui->container->adjustSize();
    adjustSize();
}

void EffectListWidget::OnRemoveClicked()
{
    QListWidget* list = m_ui->effectListWidget;
    QListWidgetItem* current = list->currentItem();
    if (!current)
        return;
    // Sent while the row still exists; a directly connected slot must not refill the list, since
    // `current` is used again below.
    emit RemoveEffectsGroupRequested(current->data(Qt::DisplayRole).toString());
    // takeItem hands the row over to the caller, so it is deleted here.
    delete list->takeItem(list->row(current));
    list->doItemsLayout();
    UpdateListSize();
    if (list->count() == 0)
        hide();
}

void EffectListWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Closing by a click outside and hiding after the last removal both arrive here.
    emit Closed();
}

void EffectListWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        QListWidget* list = m_ui->effectListWidget;
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setData(TranslatedNameRole, TranslatedGroupName(list->item(i)->text()));
    }
    QWidget::changeEvent(event);
}

} // namespace Velmora
