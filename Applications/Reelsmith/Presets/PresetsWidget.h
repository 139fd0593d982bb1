#pragma once

#include "Applications/Reelsmith/Presets/PresetItemCreator.h"
#include "ConsumerFacade/PresetStorage.h"
#include "ui_PresetsWidget.h" // the form; tests reach its widgets through GetForm()

#include <QList>
#include <QObject>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QListWidget;
class QListWidgetItem;
class PresetItemDelegate;

namespace Velmora {

class AccelerationCapabilitiesHandler;
class InGroupItemDelegate;
class ToolTipWidget;

// Closes a popup list when the mouse is pressed outside it.
class GroupListEventFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
signals:
    void mouseClickedOutside();
};

// Reports when a list hides and swallows its context menu requests.
class PresetsListEventFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
signals:
    void hided();
    void mouseRightButtonClicked();
};

// The preset browser strip: tab buttons, search, and one horizontally scrolling list of tiles
// per preset group, with a popup for a group's presets and a popup of search results.
class PresetsWidget : public QWidget
{
    Q_OBJECT

public:
    enum DisplayMode : int {
        Featured = 0,
        Devices = 1,
        Video = 2,
        Audio = 3,
        Images = 4,
        Users = 5,
    };

    explicit PresetsWidget(QWidget* parent = nullptr);
    ~PresetsWidget() override;

    // Throws std::invalid_argument for a null catalogue.
    void Initialize(boost::intrusive_ptr<ClientAPI::PresetStorage> storage);
    // Lists of groups 0..5; TypeOther gives a new parentless list the caller owns.
    QListWidget* GetListWidgetByGroup(PresetGroupType group);
    void SetDisplayMode(DisplayMode mode);
    void ShowPresetGroup(const std::vector<std::string>& presetIds, const QRect& itemRect);
    void SetCurrentPreset(boost::intrusive_ptr<const Conf::IPreset> preset, PresetGroupType group);
    void SetSelectedPreset(const boost::intrusive_ptr<const Conf::IPreset>& preset);
    void UpdateSelectedPreset();
    void CreateDevicePresetItem(boost::intrusive_ptr<const Conf::IPreset> preset);
    void SetLastUsedPresetsList(std::vector<std::string> presetIds);
    void ShowAutoDetectTooltip();
    void ShowDeviceNotFoundTooltip();
    void RefreshPresetsList();
    void SetState(Qt::WindowStates state);
    void RetranslateCurrentPreset();
    QListWidget* GetCurrentListWidget();
    void ShowSearchList(const QString& text);

    int GetCurrentDisplayMode();
    PresetGroupType GetCurrentType();
    void ShowScrollButtons(bool show);
    void SetSearchButtonFocus(bool focus);
    QList<QListWidget*> GetListsToUpdate();
    int CalculatePresetItemSpacing();
    // Extra spacing of whole tiles in a list `width` pixels wide: the space left after the
    // tiles that fit, shared out between them; 0 when not even one tile fits.
    static int PresetItemSpacingFor(int width);

    // Inspection (views and tests).
    QListWidget* GetPopupList() const { return m_popupList; }
    QListWidget* GetSearchList() const { return m_searchList; }
    QListWidgetItem* GetCurrentPresetItem() const { return m_currentPresetItem; }
    Ui_PresetsWidget* GetForm() const { return m_ui.get(); }
    PresetItemDelegate* GetTileDelegate() const { return m_tileDelegate; }
    QWidget* GetHint() const;
    // The badge source of the panel's items; the conversion side fills its capabilities.
    std::shared_ptr<AccelerationCapabilitiesHandler> GetAccelerationHandler() const
    {
        return m_accelerationHandler;
    }

signals:
    void CurrentPresetChanged(QListWidgetItem* item);
    void TabIndexChanged(int index);
    void GroupItemActivated(QListWidgetItem* item);
    void NeedToRefillPresets();
    void PresetIsChosen();
    void RemoveFromFeaturedClicked(const std::string& presetId);
    void DevicesTabClicked(int tab);
    void DeviceDetectButtonClicked(bool showMsgAnyway);

public slots:
    void UpdateUserPresetsTab();
    void ClearSelection();
    void OnPresetItemActivated(QListWidgetItem* item);
    void OnGroupItemActivated(QListWidgetItem* item);
    void ShowAllFormats();
    void OnTabGroupClicked(int id);
    void OnSearchTextChanged(const QString& text);
    void OnSearchButtonClicked();
    void OnDeletePresetClicked();
    void OnMouseClickedOutside();
    void OnShowItemContextMenu(QPoint pos);
    void ScrollLeft();
    void ScrollRight();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReplaceCurrentPresetItem(QListWidgetItem* item);
    void PlacePopup(QListWidget* popup, int height, const QPoint& leftAnchor, const QPoint& rightAnchor);
    void PlaceHint();
    QString DetectButtonToolTip() const;

    std::unique_ptr<Ui_PresetsWidget> m_ui;
    ToolTipWidget* m_hint = nullptr;
    int m_currentPage = -1;
    PresetsListEventFilter* m_listFilter = nullptr;
    InGroupItemDelegate* m_rowDelegate = nullptr;
    PresetItemDelegate* m_tileDelegate = nullptr;
    QList<QListWidget*> m_lists;
    QListWidget* m_popupList = nullptr;
    QListWidget* m_searchList = nullptr;
    QListWidgetItem* m_lastGroupItem = nullptr;
    QButtonGroup* m_tabButtons = nullptr;
    boost::intrusive_ptr<ClientAPI::PresetStorage> m_storage;
    std::vector<std::string> m_lastUsedPresets;
    QListWidgetItem* m_currentPresetItem = nullptr;
    std::unique_ptr<PresetItemCreator> m_creator;
    std::shared_ptr<AccelerationCapabilitiesHandler> m_accelerationHandler;
    Qt::WindowStates m_windowState;
};

} // namespace Velmora
