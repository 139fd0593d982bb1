#pragma once
// One row of the file list, shown as a live widget over the row (the list view gives widgets to
// the rows in sight). All it shows is read from the item data roles through its persistent index;
// every user change goes out as a signal. The larger main page is built lazily, on the first
// update that finds the item analysed, so a row of a file being analysed costs one small page
// (RowBuilder.h: the pages and their staged builder; RowPictureCache.h: the pictures shown).

#include "Applications/Reelsmith/Common/MediaFileModelRoles.h"

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <functional>

namespace Velmora::Converter {
class DropDownButton;
class ElidingTextLabel;
} // namespace Velmora::Converter
namespace Velmora::Gui {
using ExtendedLabel = Converter::ElidingTextLabel;
} // namespace Velmora::Gui

namespace Velmora {

class RowBuilder;
class RowPictureCache;
struct RowPage;

class DataItemWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPixmap previewVideo READ GetPreviewVideo WRITE SetPreviewVideo)
    Q_PROPERTY(QPixmap previewAudio READ GetPreviewAudio WRITE SetPreviewAudio)
    Q_PROPERTY(QPixmap previewUnknown READ GetPreviewUnknown WRITE SetPreviewUnknown)
    Q_PROPERTY(QPixmap previewInvalid READ GetPreviewInvalid WRITE SetPreviewInvalid)

public:
    DataItemWidget(const QModelIndex& index, QWidget* parent = nullptr);
    ~DataItemWidget() override;

    void Update();
    void PrepareToRename();
    // The delegate keeps released rows for reuse: Release() closes the row's drop-downs and
    // forgets its row; Rebind() gives it another row, which the next Update() shows as a new
    // row widget would.
    void Release();
    void Rebind(const QModelIndex& index);
    // Builds the main page now (the delegate's measuring row, which is never updated).
    void BuildMainPageForMeasuring();
    bool IsMainPageBuilt() const;
    // The list view's builder and picture cache, which outlive the row (either may be null: the
    // main page is then built at once, and the picture made on each update).
    void UseListServices(RowBuilder* builder, RowPictureCache* pictures);
    // From now on the main page is built a stage per turn of the event loop by the builder
    // (starting now, at the back of the rows waiting for theirs) instead of at once by the first
    // update that needs it; until it is built, the row shows its loading page.
    void BuildInStages();
    // Completes now a main page that an update asked for, and updates the row.
    void FinishPendingBuild();
    // The picture cache made the row's picture: the row shows it.
    void ShowMadePicture();
    // An update asked for the main page, which is still being built.
    bool HasPendingBuild() const { return m_buildRequested; }

    QPixmap GetPreviewVideo() const { return m_previewVideo; }
    void SetPreviewVideo(const QPixmap& p) { m_previewVideo = p; }
    QPixmap GetPreviewAudio() const { return m_previewAudio; }
    void SetPreviewAudio(const QPixmap& p) { m_previewAudio = p; }
    QPixmap GetPreviewUnknown() const { return m_previewUnknown; }
    void SetPreviewUnknown(const QPixmap& p) { m_previewUnknown = p; }
    QPixmap GetPreviewInvalid() const { return m_previewInvalid; }
    void SetPreviewInvalid(const QPixmap& p) { m_previewInvalid = p; }

public slots:
    void OnThemeChanged();
    void OnBlockInterface(bool block);
    void OnSubtitilesChanged();
    void UpdateWidgetByUid(uint32_t itemUid);
    void OnExtractSutitles(int streamIndex);

signals:
    void IndexStreamsChanged();
    void ItemAboutToRemove(const QPersistentModelIndex& index);
    void ItemSelectionChanged(const QPersistentModelIndex& index);
    void EffectListRequested(const QPersistentModelIndex& index, QWidget* requester);
    void ItemQualityEditorRequested(uint32_t itemUid, QWidget* requester);
    void OutputPathEditorRequested(uint32_t itemUid, QWidget* requester);
    void OpenAccelerationSettingsRequested();
    void AccelerationAvailableChanged();
    // The row shows its main page (its controls) for the first time.
    void MainPageShown();
    void DataEdited(const QPersistentModelIndex& index, const QVariant& value, int role);
    void PausePlayback();
    void ShowPlayer();
    void ShowEditor();
    void OpenAudioEditor();
    void ApplyAudioToAllRequested(uint32_t itemUid, QVector<int> indexes);
    // Save the file's subtitle stream `streamIndex` (its container index) to a file.
    void ExtractSubtitles(uint32_t itemUid, int streamIndex);
    void ApplySubtitlesToAllRequested(uint32_t itemUid);
    void SubtitlesListClearRequested();
    void GotSubtitlesList(const QStringList& list);
    void SubtitlesIndexSelected(int index);
    void EncodingSelected(const QString& encoding);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void OnAudioStreamCurrentIndexesChanged(QVector<int> index);
    void OnRemoveClicked();
    void OnItemSelectionChanged();
    void ShowEffectList();
    void OnStatusClicked();
    void OnOutputFileSizeClicked();
    void OnOutputIconClicked();
    void UpdateItemStatus();
    void OnApplySubtitlesToAll();
    void OnApplyAudioToAll(QVector<int> indexes);
    void OnAudioStreamsChangeCanceled();

private:
    friend class RowBuilder;

    QVariant Role(int role) const;
    uint32_t Uid() const;
    void CreateFullModeUI();
    // Builds a little more of the main page (RowPage::BuildStep); true once it is complete.
    bool BuildStep(const std::function<bool()>& more);
    void FinishMainPage();
    void OnBuilt();
    void UpdateFileInfo();
    void UpdateConversionStatus();
    void UpdatePreview();
    void UpdateAcceleration();
    void UpdateFileStreams();
    void UpdateOutputFileSize();
    void DisableEditableIfNeeded();
    void UpdateInputAccess();
    void UpdateJoinSpacer();
    void ApplyInterfaceBlock();
    // The main (or join) page is built and shows the current row.
    bool MainShown() const;
    void ReleaseUnlessDropped(Converter::DropDownButton* button);
    void ShowMainPage();

    QPixmap m_previewVideo;
    QPixmap m_previewAudio;
    QPixmap m_previewUnknown;
    QPixmap m_previewInvalid;
    RowPage* m_ui;
    RowBuilder* m_builder = nullptr;
    RowPictureCache* m_pictures = nullptr;
    QPersistentModelIndex m_index;
    bool m_updating = false;
    MediaFileItemStates m_kind = MFIS_NORMAL;
    bool m_blocked = false;
    // The row's item has left analysis since the row was bound: its main page is shown.
    bool m_mainShown = false;
    // A full update has run since the main page was shown; until then every update is full,
    // also while the item converts, so that a row first seen during a conversion is complete.
    bool m_filled = false;
    bool m_buildInStages = false;
    // An update found the item analysed while the main page was not built yet.
    bool m_buildRequested = false;
};

} // namespace Velmora
