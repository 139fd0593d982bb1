/*
 * Runs a tabbed preset panel whose six tile lists sit in a stacked widget, with two popup lists
 * for the presets of a group and for search hits. The page index, tab button id, display mode and
 * position in m_lists are one and the same number, and the current list is found through it. A
 * click on a group tile emits a signal, and ShowPresetGroup fills and places the popup from the
 * ids it is given; a click on a preset replaces m_currentPresetItem and announces it. Event
 * filters turn closing popups and outside clicks into a cleared selection. Initialize supplies the
 * storage, and until then preset lookups find nothing.
 */
#include "Applications/Reelsmith/Presets/PresetsWidget.h"

#include "Applications/Reelsmith/Presets/AccelerationCapabilitiesHandler.h"
#include "Applications/Reelsmith/Presets/InGroupItem.h"
#include "Applications/Reelsmith/Presets/PresetItemDelegate.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"
#include "ProgramShell/Application.h"
#include "SetupFacets/Enums.h"
#include "Velmora/Exception.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDesktopWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include <glog/logging.h>

#include <algorithm>
#include <stdexcept>

namespace {

const int kTileWidth = 128;
const int kTileHeight = 144;
const int kPopupWidth = 482;
const int kPopupRowHeight = 80;
// Room for five rows of 80 pixels plus 2, which is 402; a longer list scrolls inside this height.
const int kPopupMaxHeight = 402;

} // namespace

namespace Velmora {

bool GroupListEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The list view itself ignores Escape, so the popup would never see it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (auto* popup = qobject_cast<QWidget*>(watched))
            popup->hide();
        return true;
    }
    // Presses on rows go to the list's viewport. A press that arrives at the list itself comes
    // from outside the rows, because a Qt::Popup window also receives the presses made elsewhere
    // in the application.
    if (event->type() == QEvent::MouseButtonPress) {
        emit mouseClickedOutside();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Turns hiding and right clicks of the watched lists into signals. Both events are consumed, so
// the list's own handlers do not see them.
bool PresetsListEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide) {
        emit hided();
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        emit mouseRightButtonClicked();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

PresetsWidget::PresetsWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_PresetsWidget>())
    , m_creator(std::make_unique<PresetItemCreator>())
    , m_accelerationHandler(std::make_shared<AccelerationCapabilitiesHandler>())
{
    m_ui->setupUi(this);
    m_hint = new ToolTipWidget(m_ui->deviceDetectButton, false);
    m_hint->SetMainWidgetName(QStringLiteral("toolTip"));
    m_lists = {m_ui->featuredListWidget, m_ui->devicesListWidget, m_ui->videoListWidget,
               m_ui->audioListWidget,    m_ui->imagesListWidget,  m_ui->usersListWidget};

    m_tabButtons = new QButtonGroup(this);
    m_tabButtons->addButton(m_ui->featuredTabButton, TypeFeatured);
    m_tabButtons->addButton(m_ui->devicesTabButton, TypeDevices);
    m_tabButtons->addButton(m_ui->videoTabButton, TypeVideo);
    m_tabButtons->addButton(m_ui->audioTabButton, TypeAudio);
    m_tabButtons->addButton(m_ui->imagesTabButton, TypeImages);
    m_tabButtons->addButton(m_ui->usersTabButton, TypeUsers);
    // idClicked reports user clicks only, so the setChecked calls in SetDisplayMode and
    // ShowAllFormats do not come back here as tab changes.
    connect(m_tabButtons, &QButtonGroup::idClicked, this, &PresetsWidget::OnTabGroupClicked);

    // Qt::Popup makes the list a top-level window of its own, while the parent still owns it. That
    // is why PlacePopup works in global coordinates.
    m_popupList = new QListWidget(this);
    m_popupList->setWindowFlags(Qt::Popup);
    m_popupList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One filter serves both popups although it is a child of the first; Qt drops a filter from
    // the objects it watches when it is deleted.
    auto* groupFilter = new GroupListEventFilter(m_popupList);
    m_popupList->installEventFilter(groupFilter);
    m_searchList = new QListWidget(this);
    m_searchList->setWindowFlags(Qt::Popup);
    m_searchList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_searchList->installEventFilter(groupFilter);

    connect(groupFilter, &GroupListEventFilter::mouseClickedOutside, this,
            &PresetsWidget::OnMouseClickedOutside);
    connect(groupFilter, &GroupListEventFilter::mouseClickedOutside, this, &PresetsWidget::ClearSelection);
    auto* listFilter = new PresetsListEventFilter(this);
    m_listFilter = listFilter;
    connect(listFilter, &PresetsListEventFilter::mouseRightButtonClicked, this,
            &PresetsWidget::ClearSelection);
    connect(listFilter, &PresetsListEventFilter::hided, this, &PresetsWidget::ClearSelection);
    // The Popular and Users lists are left out: they use the context menu signal connected below,
    // and this filter would swallow the right click.
    for (QListWidget* list : {m_ui->devicesListWidget, m_ui->videoListWidget, m_ui->audioListWidget,
                              m_ui->imagesListWidget, m_searchList, m_popupList})
        list->installEventFilter(listFilter);

    for (QListWidget* list : {m_ui->featuredListWidget, m_ui->usersListWidget}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QListWidget::customContextMenuRequested, this, &PresetsWidget::OnShowItemContextMenu);
    }
    for (QListWidget* list : {m_searchList, m_popupList, m_ui->featuredListWidget, m_ui->usersListWidget})
        connect(list, &QListWidget::itemClicked, this, &PresetsWidget::OnPresetItemActivated);
    for (QListWidget* list :
         {m_ui->devicesListWidget, m_ui->videoListWidget, m_ui->audioListWidget, m_ui->imagesListWidget})
        connect(list, &QListWidget::itemClicked, this, &PresetsWidget::OnGroupItemActivated);

    // One delegate serves all six tile lists, so a change of its spacing affects every tab and
    // each list needs a new layout afterwards.
    m_tileDelegate = new PresetItemDelegate(this);
    m_tileDelegate->m_itemWidth = kTileWidth;
    m_tileDelegate->m_itemHeight = kTileHeight;
    m_tileDelegate->m_spacing = 0;
    for (QListWidget* list : m_lists) {
        // The tiles are drawn for a dark strip, which the program's style sheet paints.
        list->setItemDelegate(m_tileDelegate);
        list->setAttribute(Qt::WA_Hover);
        KeepSteadyOnActivation(list);
    }
    // Showing the hits must not take the activation away from the window in which the user is
    // typing.
    m_searchList->setAttribute(Qt::WA_ShowWithoutActivating);
    m_searchList->setAttribute(Qt::WA_Hover);
    m_popupList->setObjectName(QStringLiteral("m_popupPresetsList"));
    m_searchList->setObjectName(QStringLiteral("m_searchPresetsList"));

    connect(m_ui->search, &QLineEdit::returnPressed, this, &PresetsWidget::OnSearchButtonClicked);
    connect(m_ui->searchButton, &QToolButton::clicked, this, &PresetsWidget::OnSearchButtonClicked);
    connect(m_ui->scrollLeftButton, &QPushButton::clicked, this, &PresetsWidget::ScrollLeft);
    connect(m_ui->scrollRightButton, &QPushButton::clicked, this, &PresetsWidget::ScrollRight);
    connect(m_ui->deviceDetectButton, &QPushButton::clicked, this,
            [this](bool) { emit DeviceDetectButtonClicked(true); });

    // Has to come after the lists and tab buttons exist, because it clears the selection in all of
    // them and checks a button.
    SetDisplayMode(Featured);
    // The empty lists have nothing to scroll yet, so SetDisplayMode has just switched both buttons
    // off. The right one is offered until RefreshPresetsList measures the real range on a resize.
    m_ui->scrollLeftButton->setEnabled(false);
    m_ui->scrollRightButton->setEnabled(true);
    m_ui->deviceDetectButton->setToolTip(DetectButtonToolTip());
}

PresetsWidget::~PresetsWidget()
{
    // The lists hide while the base class destroys them; by then the form is gone.
    delete m_listFilter;
    m_listFilter = nullptr;
    m_popupList->hide();
    m_searchList->hide();
    // This item was not put into a list, so no list deletes it.
    delete m_currentPresetItem;
}

// Used by the constructor and again on a language change, so that the text is translated anew each
// time.
QString PresetsWidget::DetectButtonToolTip() const
{
    return tr("Connect your SmartPhone or Tablet to USB and click here to autodetect the best conversion "
              "settings for this device.");
}

QWidget* PresetsWidget::GetHint() const
{
    return m_hint;
}

// A null storage is refused with an exception. Methods that may run before this call check
// m_storage themselves.
void PresetsWidget::Initialize(boost::intrusive_ptr<ClientAPI::PresetStorage> storage)
{
    if (!storage)
        VELMORA_THROW(std::invalid_argument("Preset storage is not set"));
    m_storage = std::move(storage);
    m_creator->SetAccelerationHandler(m_accelerationHandler);
}

QListWidget* PresetsWidget::GetListWidgetByGroup(PresetGroupType group)
{
    const int index = static_cast<int>(group);
    if (index >= 0 && index < m_lists.size())
        return m_lists[index];
    // This list has no parent and is not remembered here, so it belongs to the caller. The other
    // lists returned belong to the panel, and an unknown type gives null.
    if (group == TypeOther)
        return new QListWidget();
    return nullptr;
}

int PresetsWidget::GetCurrentDisplayMode()
{
    m_currentPage = m_ui->stackedWidget->currentIndex();
    return m_currentPage;
}

// Pages after Users have no preset group of their own and count as TypeOther.
PresetGroupType PresetsWidget::GetCurrentType()
{
    const int page = GetCurrentDisplayMode();
    return page > TypeUsers ? TypeOther : static_cast<PresetGroupType>(page);
}

// Throws when the page shown has no tile list, so callers may use the result without a null check.
QListWidget* PresetsWidget::GetCurrentListWidget()
{
    const int page = GetCurrentDisplayMode();
    if (page < 0 || page >= m_lists.size())
        VELMORA_THROW(std::logic_error("Unhandled case"));
    return m_lists[page];
}

void PresetsWidget::SetDisplayMode(DisplayMode mode)
{
    ShowScrollButtons(true);
    // Runs before the page changes, so that the group tile of the page being left is the one
    // unchecked.
    ClearSelection();
    int page = mode;
    // An empty Users page is never opened through here; Popular takes its place.
    if (page == Users && m_ui->usersListWidget->count() == 0)
        page = Featured;
    m_ui->stackedWidget->setCurrentIndex(page);
    QScrollBar* bar = GetCurrentListWidget()->horizontalScrollBar();
    // A range with equal ends means that all tiles fit and neither button is of use. Otherwise
    // only the end already reached is switched off: with range 0 to 300 and value 0, right stays
    // on and left goes off.
    const bool scrollable = bar->minimum() != bar->maximum();
    m_ui->scrollLeftButton->setEnabled(scrollable);
    m_ui->scrollRightButton->setEnabled(scrollable);
    if (bar->value() == bar->minimum())
        m_ui->scrollLeftButton->setEnabled(false);
    if (bar->value() == bar->maximum())
        m_ui->scrollRightButton->setEnabled(false);
    // Looked up by the page actually shown and not by the requested mode, so the fallback from
    // Users also checks the Popular button.
    if (QAbstractButton* button = m_tabButtons->button(page))
        button->setChecked(true);
}

// Judges by the row count, so it has to run after the Users list was refilled.
void PresetsWidget::UpdateUserPresetsTab()
{
    const bool any = m_ui->usersListWidget->count() > 0;
    m_ui->usersTabButton->setVisible(any);
    m_ui->usersListWidget->setVisible(any);
    m_ui->usersListWidget->doItemsLayout();
}

void PresetsWidget::ClearSelection()
{
    for (QListWidget* list : m_lists)
        list->clearSelection();
    // m_lastGroupItem is set anew before it is written through, and OnGroupItemActivated only
    // compares it. A pointer to a row that a refill deleted is therefore not followed.
    m_lastGroupItem = GetCurrentListWidget()->currentItem();
    if (m_lastGroupItem)
        m_lastGroupItem->setData(Qt::CheckStateRole, 0);
    m_popupList->clearSelection();
    m_searchList->clearSelection();
}

void PresetsWidget::OnTabGroupClicked(int id)
{
    emit TabIndexChanged(id);
    emit DevicesTabClicked(id);
    for (QAbstractButton* button : m_tabButtons->buttons())
        button->setChecked(false);
    SetDisplayMode(static_cast<DisplayMode>(id));
    // SetDisplayMode has cleared every highlight, so the current preset is marked again if the new
    // page holds it.
    UpdateSelectedPreset();
}

void PresetsWidget::OnGroupItemActivated(QListWidgetItem* item)
{
    if (!item)
        return;
    // If the last tile is clicked while still checked, its popup is closed and the tile unchecked,
    // without a signal. In all other cases the tile is checked and GroupItemActivated is emitted.
    if (item == m_lastGroupItem) {
        if (item->data(Qt::CheckStateRole).toInt() == Qt::Checked) {
            m_popupList->hide();
            item->setData(Qt::CheckStateRole, 0);
            item->setSelected(false);
            return;
        }
        item->setData(Qt::CheckStateRole, int(Qt::Checked));
    } else {
        m_lastGroupItem = item;
        item->setData(Qt::CheckStateRole, int(Qt::Checked));
    }
    emit GroupItemActivated(item);
}

// Opens the popup upwards, with its bottom edge at the anchors. It starts at the left anchor if
// 482 pixels fit on the screen, or else ends at the right one. On a screen whose right edge is
// 1919, a tile from 1500 to 1627 would need 1982, so the popup starts at 1627 - 482 = 1145.
void PresetsWidget::PlacePopup(QListWidget* popup, int height, const QPoint& leftAnchor,
                               const QPoint& rightAnchor)
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int right =
        screen ? screen->geometry().right() : QApplication::desktop()->screenGeometry(this).right();
    if (leftAnchor.x() + kPopupWidth <= right)
        popup->setGeometry(leftAnchor.x(), leftAnchor.y() - height, kPopupWidth, height);
    else
        popup->setGeometry(rightAnchor.x() - kPopupWidth, rightAnchor.y() - height, kPopupWidth, height);
}

// `itemRect` is the tile's rectangle in viewport coordinates of the current list. Unknown ids are
// logged and get no row, so they do not add to the popup's height either.
void PresetsWidget::ShowPresetGroup(const std::vector<std::string>& presetIds, const QRect& itemRect)
{
    m_popupList->clear();
    const PresetGroupType group = GetCurrentType();
    int rows = 0;
    for (const std::string& id : presetIds) {
        const Conf::PresetPtr preset = m_storage ? m_storage->GetPreset(id) : Conf::PresetPtr();
        if (!preset) {
            LOG(WARNING) << "Preset group lists an unknown preset: " << id;
            continue;
        }
        auto* row = new InGroupItem(this);
        QListWidgetItem* item = m_creator->CreatePresetItem(preset, m_storage->LocalizedName(preset), group);
        // The row widget draws name and icon, so the item's own are blanked to keep the delegate
        // from painting them underneath. The id and name roles stay for lookups.
        item->setData(Qt::DisplayRole, QString());
        item->setData(Qt::DecorationRole, QIcon());
        row->SetGroupItem(item);
        row->SetPresetIcon(m_creator->PresetIcon(preset, std::string()));
        // The item has to be in the list before setItemWidget can attach the row to it.
        m_popupList->addItem(item);
        item->setData(Qt::SizeHintRole, row->sizeHint());
        m_popupList->setItemWidget(item, row);
        ++rows;
    }
    if (m_searchList->isVisible())
        m_searchList->hide();
    m_rowDelegate = new InGroupItemDelegate(presetIds.size() > 5, this);
    m_popupList->setItemDelegate(m_rowDelegate);

    // Three presets give 3 * 80 + 2 = 242 pixels, and five give 402, the same as the maximum used
    // from six on.
    const int height = rows <= 5 ? kPopupRowHeight * rows + 2 : kPopupMaxHeight;
    QListWidget* list = GetCurrentListWidget();
    PlacePopup(m_popupList, height, list->viewport()->mapToGlobal(itemRect.topLeft()),
               list->viewport()->mapToGlobal(itemRect.topRight()));
    m_popupList->scrollToBottom();
    m_popupList->doItemsLayout();
    m_popupList->show();
}

// Handles clicks in both popups and in the Popular and Users lists. Items without a preset id are
// ignored. Hiding a popup does not delete its rows, so `item` can still be read afterwards.
void PresetsWidget::OnPresetItemActivated(QListWidgetItem* item)
{
    if (!item || !item->data(PresetIdRole).isValid())
        return;
    if (item->listWidget() == m_popupList)
        m_popupList->hide();
    if (item->listWidget() == m_searchList)
        m_searchList->hide();
    if (QListWidgetItem* current = GetCurrentListWidget()->currentItem())
        current->setData(Qt::CheckStateRole, 0);
    const Conf::PresetPtr preset = m_storage
        ? m_storage->GetPreset(item->data(PresetIdRole).toString().toStdString())
        : Conf::PresetPtr();
    SetCurrentPreset(preset, GetCurrentType());
    emit PresetIsChosen();
    SetSearchButtonFocus(false);
}

// Takes ownership of `item`. The old item is already deleted when the signal goes out, so
// receivers must replace any pointer they kept from the last signal.
void PresetsWidget::ReplaceCurrentPresetItem(QListWidgetItem* item)
{
    delete m_currentPresetItem;
    m_currentPresetItem = item;
    emit CurrentPresetChanged(item);
}

// A null preset leaves the current one in place. Before Initialize the plain name is used, as
// there is no storage to localize it.
void PresetsWidget::SetCurrentPreset(boost::intrusive_ptr<const Conf::IPreset> preset, PresetGroupType group)
{
    if (!preset)
        return;
    emit TabIndexChanged(GetCurrentDisplayMode());
    const std::string name = m_storage ? m_storage->LocalizedName(preset) : preset->GetName();
    ReplaceCurrentPresetItem(m_creator->CreatePresetItem(preset, name, group));
}

void PresetsWidget::CreateDevicePresetItem(boost::intrusive_ptr<const Conf::IPreset> preset)
{
    if (!preset)
        return;
    const std::string name = m_storage ? m_storage->LocalizedName(preset) : preset->GetName();
    // TypeOther ties the preset to no tab, so ShowAllFormats will not switch pages for it.
    ReplaceCurrentPresetItem(m_creator->CreatePresetItem(preset, name, TypeOther));
}

// Looks only at the current page and marks the first row with the same id. Group tiles without a
// preset id are passed over.
void PresetsWidget::SetSelectedPreset(const boost::intrusive_ptr<const Conf::IPreset>& preset)
{
    if (!preset)
        return;
    QListWidget* list = GetCurrentListWidget();
    const QString id = QString::fromStdString(preset->GetId());
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        const QVariant value = item->data(PresetIdRole);
        if (value.isValid() && value.toString() == id) {
            item->setSelected(true);
            return;
        }
    }
}

void PresetsWidget::UpdateSelectedPreset()
{
    if (!m_storage || !m_currentPresetItem)
        return;
    // A preset deleted in the meantime comes back null, which SetSelectedPreset ignores.
    SetSelectedPreset(m_storage->GetPreset(m_currentPresetItem->data(PresetIdRole).toString().toStdString()));
}

void PresetsWidget::ShowAllFormats()
{
    if (!m_currentPresetItem || !m_currentPresetItem->data(PresetGroupTypeRole).isValid())
        return;
    int group = m_currentPresetItem->data(PresetGroupTypeRole).toInt();
    // The preset's own tab may have emptied since it was chosen, and the Popular page is shown in
    // its place.
    if (group == TypeUsers && m_ui->usersListWidget->count() == 0)
        group = TypeFeatured;
    if (group == TypeOther)
        return;
    m_ui->stackedWidget->setCurrentIndex(group);
    if (QAbstractButton* button = m_tabButtons->button(group))
        button->setChecked(true);
    ShowScrollButtons(true);
}

void PresetsWidget::OnSearchButtonClicked()
{
    const QString text = m_ui->search->text();
    if (!text.isEmpty())
        ShowSearchList(text);
}

void PresetsWidget::OnSearchTextChanged(const QString& text)
{
    if (text.isEmpty())
        m_searchList->hide();
    else
        ShowSearchList(text);
}

// Filters by hiding rows and not by refilling, so the list must have been filled before. A row
// matches if its name or its format contains the text, whatever the case.
void PresetsWidget::ShowSearchList(const QString& text)
{
    int hidden = 0;
    for (int row = 0; row < m_searchList->count(); ++row) {
        QListWidgetItem* item = m_searchList->item(row);
        const bool match = item->data(PresetNameRole).toString().indexOf(text, 0, Qt::CaseInsensitive) >= 0
            || item->data(PresetFormatRole).toString().indexOf(text, 0, Qt::CaseInsensitive) >= 0;
        item->setHidden(!match);
        if (!match)
            ++hidden;
    }
    PlacePopup(m_searchList, kPopupMaxHeight, m_ui->search->mapToGlobal(QPoint(0, 0)),
               m_ui->search->mapToGlobal(QPoint(m_ui->search->width() - 1, 0)));
    // Also true for a list without rows, 0 == 0, so an empty popup is not shown.
    if (hidden == m_searchList->count())
        m_searchList->hide();
    else
        m_searchList->show();
}

// Acts on the current row of the current page and deletes from the storage only; the rows are not
// touched here.
void PresetsWidget::OnDeletePresetClicked()
{
    QListWidgetItem* item = GetCurrentListWidget()->currentItem();
    if (!m_storage || !item)
        return;
    const Conf::PresetPtr preset = m_storage->GetPreset(item->data(PresetIdRole).toString().toStdString());
    if (preset)
        m_storage->DeletePreset(preset);
}

// Hiding a visible popup also makes the list filter emit hided, so ClearSelection runs from inside
// these calls.
void PresetsWidget::OnMouseClickedOutside()
{
    m_popupList->hide();
    m_searchList->hide();
    SetSearchButtonFocus(false);
    QListWidget* list = GetCurrentListWidget();
    if (list->rect().contains(list->mapFromGlobal(QCursor::pos())))
        return;
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setData(Qt::CheckStateRole, 0);
}

// The menu appears only if the click lies on the current, selected tile; a right click on empty
// space or on another tile does nothing.
void PresetsWidget::OnShowItemContextMenu(QPoint pos)
{
    QListWidget* list = GetCurrentListWidget();
    QListWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected() || !list->visualItemRect(item).contains(pos))
        return;
    // Copied into the lambda below, so that the removal does not depend on the item after the menu
    // has opened.
    const std::string id = item->data(PresetIdRole).toString().toStdString();
    QMenu menu;
    QAction* deleteAction = menu.addAction(tr("Delete"));
    QAction* removeAction = menu.addAction(tr("Remove"));
    connect(deleteAction, &QAction::triggered, this, &PresetsWidget::OnDeletePresetClicked);
    connect(removeAction, &QAction::triggered, this, [this, id] { emit RemoveFromFeaturedClicked(id); });
    // Popular offers Remove, which only emits a signal, while Users offers Delete, which deletes
    // the preset from the storage.
    const bool popular = list == m_ui->featuredListWidget;
    deleteAction->setVisible(!popular);
    removeAction->setVisible(popular);
    removeAction->setEnabled(std::find(m_lastUsedPresets.begin(), m_lastUsedPresets.end(), id)
                             == m_lastUsedPresets.end());
    menu.exec(list->mapToGlobal(pos));
}

void PresetsWidget::ScrollLeft()
{
    QScrollBar* bar = GetCurrentListWidget()->horizontalScrollBar();
    // The bar moves at once and stops at its end, so the value can be compared with the minimum
    // right away.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    m_ui->scrollRightButton->setEnabled(true);
    if (bar->value() == bar->minimum())
        m_ui->scrollLeftButton->setEnabled(false);
}

void PresetsWidget::ScrollRight()
{
    QScrollBar* bar = GetCurrentListWidget()->horizontalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    m_ui->scrollLeftButton->setEnabled(true);
    if (bar->value() == bar->maximum())
        m_ui->scrollRightButton->setEnabled(false);
}

void PresetsWidget::SetLastUsedPresetsList(std::vector<std::string> presetIds)
{
    m_lastUsedPresets = std::move(presetIds);
}

// Shares the width left over by whole tiles among them. A width of 1000 holds 1000 / 128 = 7 tiles
// with 104 pixels left, so each gets 104 / 7 = 14. A width below one tile returns 0 and avoids
// dividing by zero.
int PresetsWidget::PresetItemSpacingFor(int width)
{
    const int tiles = width / kTileWidth;
    if (tiles <= 0)
        return 0;
    return (width % kTileWidth) / tiles;
}

int PresetsWidget::CalculatePresetItemSpacing()
{
    return PresetItemSpacingFor(GetCurrentListWidget()->width());
}

// Scrolls every list back to its first tile and lays it out again, which is why the left button
// can be switched off without asking the scroll bar.
void PresetsWidget::RefreshPresetsList()
{
    auto relayout = [this] {
        for (QListWidget* list : m_lists) {
            if (list->count() > 0)
                list->scrollToItem(list->item(0), QAbstractItemView::EnsureVisible);
            list->doItemsLayout();
        }
    };
    relayout();
    // The tiles are spread out only while the stored state equals Qt::WindowMaximized. The second
    // pass is needed because the first used the old spacing.
    m_tileDelegate->m_spacing = m_windowState == Qt::WindowMaximized ? CalculatePresetItemSpacing() : 0;
    relayout();
    m_ui->scrollLeftButton->setEnabled(false);
    QScrollBar* bar = GetCurrentListWidget()->horizontalScrollBar();
    m_ui->scrollRightButton->setEnabled(bar->minimum() != bar->maximum());
}

// Only stores the state for the tiles; the spacing follows at the next RefreshPresetsList.
void PresetsWidget::SetState(Qt::WindowStates state)
{
    m_windowState = state;
    m_hint->SetParentWidgetState(state);
}

void PresetsWidget::ShowScrollButtons(bool show)
{
    m_ui->scrollLeftButton->setVisible(show);
    m_ui->scrollRightButton->setVisible(show);
}

void PresetsWidget::SetSearchButtonFocus(bool focus)
{
    // Qt's styles read WA_UnderMouse as hovering, so the highlight can be dropped without the
    // mouse leaving the button.
    m_ui->searchButton->setAttribute(Qt::WA_UnderMouse, focus);
    m_ui->searchButton->setChecked(focus);
}

// The lists that hold preset rows; the group tabs and the group popup are not among them.
QList<QListWidget*> PresetsWidget::GetListsToUpdate()
{
    return {m_ui->featuredListWidget, m_ui->usersListWidget, m_searchList};
}

void PresetsWidget::PlaceHint()
{
    const QPoint b = m_ui->deviceDetectButton->mapToGlobal(QPoint(m_ui->deviceDetectButton->width() - 1, 0));
    // Puts the hint just above the button, its right edge 42 pixels short of the button's. With
    // that edge at 1000 and a hint 300 wide, x is 1000 - 42 - 299 = 659.
    m_hint->move(b.x() - 42 - (m_hint->width() - 1), b.y() - m_hint->height());
}

void PresetsWidget::ShowAutoDetectTooltip()
{
    m_hint->SetHeaderText(tr("<b>Converting for a phone or tablet?</b>"));
    QString url;
    if (auto* app = App::Application::Instance())
        url = app->GetUrl(18);
    // arg applies to the markup alone and fills all three places in one pass, so a percent sign in
    // the url is not taken for a placeholder. Without an application object the link stays empty.
    m_hint->SetBodyText(
        tr("Connect the device via USB to automatically detect the best output settings for "
           "this device")
        + QStringLiteral("<p><a href=\"%1\" style=\"%2\">%3</a></p>")
              .arg(url, QStringLiteral("color: #24946C; font-size: 14px;"), tr("Connect link")));
    m_hint->Show();
    // PlaceHint reads the hint's size, so it runs after the texts are set and the hint is shown.
    PlaceHint();
}

void PresetsWidget::ShowDeviceNotFoundTooltip()
{
    m_hint->SetHeaderText(tr("<b>No known device found</b>"));
    m_hint->SetBodyText(
        tr("Could not recognize any devices to choose a suitable output format automatically"));
    m_hint->Show();
    PlaceHint();
}

void PresetsWidget::RetranslateCurrentPreset()
{
    if (!m_currentPresetItem || !m_currentPresetItem->data(PresetIdRole).isValid() || !m_storage)
        return;
    const Conf::PresetPtr preset =
        m_storage->GetPreset(m_currentPresetItem->data(PresetIdRole).toString().toStdString());
    // The group is read from the old item before SetCurrentPreset deletes it. If the storage no
    // longer has the preset, the old item stays with its old text.
    SetCurrentPreset(preset,
                     static_cast<PresetGroupType>(m_currentPresetItem->data(PresetGroupTypeRole).toInt()));
}

void PresetsWidget::resizeEvent(QResizeEvent* event)
{
    RefreshPresetsList();
    // The hint is placed in global coordinates and does not follow the button, so it is hidden
    // when the layout changes.
    m_hint->hide();
    QWidget::resizeEvent(event);
}

void PresetsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        m_ui->deviceDetectButton->setToolTip(DetectButtonToolTip());
        // Item names are localized when the rows are built, so the lists have to be refilled and
        // the current item rebuilt.
        emit NeedToRefillPresets();
        RetranslateCurrentPreset();
    }
    QWidget::changeEvent(event);
}

} // namespace Velmora
