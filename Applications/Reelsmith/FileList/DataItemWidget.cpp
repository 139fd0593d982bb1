/*
 * Shows one item of the file list as a row widget. Update() reads the bound item through model
 * roles and fills either a light loading page or the main page, which is built once, at once or in
 * stages through the list's RowBuilder. Nothing is written to the model directly: edits and
 * requests leave as signals carrying the index or the item's uid. A row outlives its item:
 * Release() unbinds it, Rebind() gives it another, and an Update() must follow to fill it. The
 * flags m_mainShown, m_filled, m_updating and m_blocked decide which parts of an update run.
 */
#include "DataItemWidget.h"

#include "Applications/Reelsmith/Widgets/ComboBoxButton.h"
#include "Applications/Reelsmith/Widgets/ComboBoxForMediaStreams.h"
#include "Applications/Reelsmith/Widgets/ComboBoxForSubtitleStreams.h"
#include "Applications/Reelsmith/Widgets/DeferredRepolish.h"
#include "Applications/Reelsmith/Widgets/DropDownButton.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/LoomPane.h"
#include "Applications/Reelsmith/Widgets/StatusWidget.h"
#include "RowBuilder.h"
#include "RowPictureCache.h"

#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/Formatters.h"
#include "SetupFacets/FormatConstants.h"
#include "SetupFacets/FormatInfo.h"
#include "TranscodeBase/SubtitlesManager.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Velmora {
namespace {

// Values of the acceleration button's "accelerationType" property, written by UpdateAcceleration.
// "none" is only the starting value there: with no acceleration to show, the button is hidden and
// the property keeps its last value.
const QString ACCELERATION_NONE = "none";
const QString ACCELERATION_INTEL = "intel";
const QString ACCELERATION_NVIDIA = "nvidia";
const QString ACCELERATION_AMD = "amd";
const QString ACCELERATION_SWIFT_PASS = "swiftPass";

// Part of the key by which Qt finds a translation, together with the context and the source text.
// Changing a word here detaches the status texts from their existing translations.
const char* STATUS_DISAMBIGUATION = "Status of the input file in the main table.";

// Goes through DataItemWidget::tr, so that the texts are looked up in the class's translation
// context although this is a free function.
QString StatusText(const char* text)
{
    return DataItemWidget::tr(text, STATUS_DISAMBIGUATION);
}

// One style object serves all rows. QWidget::setStyle does not take ownership, so the style must
// outlive each row that uses it; it is created on first use and never deleted here.
QStyle* FusionStyle()
{
    static QStyle* style = QStyleFactory::create("Fusion");
    return style;
}

// Sets the full text of a name label; its tool tip shows the name as text, whatever it holds.
void SetName(Gui::ExtendedLabel* label, const QString& text)
{
    label->SetOriginalText(text);
    // The conversion escapes markup: a file named "<b>a</b>" reads exactly so instead of as a bold
    // "a". An empty string means no tool tip at all.
    label->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

// Used for the input size and for both ends of the output size range, so they are rounded alike.
// UpdateOutputFileSize depends on this when it compares two of these texts.
QString SizeText(quint64 bytes)
{
    return Util::FormatFileSize((long long)bytes, Util::PrecisionForFileSize((long long)bytes), 0, 1000);
}

// Treats a missing role, or a value with no conversion to bool, as false. Numbers count as true
// when they are not 0.
bool ToBool(const QVariant& v)
{
    if (!v.isValid())
        return false;
    if (v.type() == QVariant::Bool)
        return v.toBool();
    return v.canConvert<bool>() ? v.toBool() : false;
}

// Gives 0 both for a missing role and for a value that is not a number. Where 0 could be mistaken
// for a real value, as with the status, the caller has to test the variant's validity first.
int ToInt(const QVariant& v)
{
    bool ok = false;
    const int value = v.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// Makes only the page object; the main page's widgets come later through BuildStep. The index may
// be invalid, as it is for the measuring row and for rows prepared ahead of need. It is held as a
// persistent index, so it follows its item when other rows are inserted or removed, and turns
// invalid when the item goes.
DataItemWidget::DataItemWidget(const QModelIndex& index, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
{
    setStyle(FusionStyle());
    m_ui = new RowPage(this);
}

// Both services are optional and are not owned by the row. This has to come before BuildInStages,
// which looks at the builder to choose staged building. Without the picture cache, UpdatePreview
// makes pictures on the spot.
void DataItemWidget::UseListServices(RowBuilder* builder, RowPictureCache* pictures)
{
    m_builder = builder;
    m_pictures = pictures;
}

DataItemWidget::~DataItemWidget()
{
    delete m_ui;
}

bool DataItemWidget::IsMainPageBuilt() const
{
    return MainShown();
}

// Needs both conditions: the widgets exist, and the page was shown for the present item. After
// Rebind a built page still fails this test until Update finds the new item analysed, which keeps
// the update methods from filling the main page too early.
bool DataItemWidget::MainShown() const
{
    return !m_ui->pending && m_mainShown;
}

// Takes effect once per bound item; later calls return until Rebind clears m_mainShown.
// MainPageShown is therefore emitted once for each item, not at each update.
void DataItemWidget::ShowMainPage()
{
    if (m_ui->pending || m_mainShown)
        return;
    // Set before the signal, so that a receiver calling back into the row already finds the main
    // page shown.
    m_mainShown = true;
    QWidget* page = m_kind == MFIS_JOIN_HEADER ? m_ui->joinModeFrame : m_ui->mainModeFrame;
    // A reused row often has the right page in front already, since Rebind leaves the stack alone.
    if (m_ui->containerStackWidget->currentWidget() != page)
        m_ui->containerStackWidget->setCurrentWidget(page);
    emit MainPageShown();
}

// Detaches the row from its item before it is parked. Open drop-downs are closed first, as they
// offer the streams of the item that is leaving; they exist only once the page is built.
void DataItemWidget::Release()
{
    if (!m_ui->pending) {
        m_ui->audioStreamsWidget->HideDropDown();
        m_ui->subtitlesWidget->HideDropDown();
    }
    // The parked row stays connected to the delegate's signals. With no index its roles are
    // invalid and its uid is 0, so updates by uid and theme changes pass it by.
    m_index = QPersistentModelIndex();
}

// Points the row at another item and undoes what the last one left behind, but fills nothing in.
// The caller must follow with Update(), as createEditor does.
void DataItemWidget::Rebind(const QModelIndex& index)
{
    m_index = index;
    m_kind = MFIS_NORMAL;
    m_updating = false;
    m_mainShown = false;
    // Makes the next update a full one. Otherwise a row reused for an item that is already
    // converting would take the short path in Update and keep the previous item's names and
    // streams.
    m_filled = false;
    // The page stays as it is until the next update knows whether the new item is analysed.
    if (m_ui->pending)
        return;
    // What the update rules only ever change one way goes back to how the page is built.
    m_ui->videoPreview->clear();
    // For the kinds MFIPT_NONE and MFIPT_OTHER, UpdatePreview sets only the picture, so without
    // this reset the previous item's star or play button state would remain.
    m_ui->starButton->hide();
    m_ui->playButton->show();
    m_ui->accelerationButton->hide();
    m_ui->conversionProgress->hide();
    // Both lines are reset because the row may have been a join header before and an ordinary item
    // now, or the reverse, and an update writes to just one of them.
    for (Converter::StatusWidget* line : {m_ui->statusWidget, m_ui->joinStatusWidget}) {
        line->SetMode(Converter::StatusWidget::Default);
        line->SetText(QString());
    }
    // UpdateFileStreams disables these three for an item converted automatically, and none of the
    // update methods enables them again.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui->inputFileName, m_ui->inputFileSize, m_ui->inputFileSizeIcon})
        w->setEnabled(true);
    m_ui->audioStreamsWidget->Reset();
    m_ui->subtitlesWidget->Reset();
}

// Reads a role of the bound item. A released row, or one whose item was removed, gets an invalid
// variant, so callers must cope with that for each role.
QVariant DataItemWidget::Role(int role) const
{
    return m_index.isValid() ? m_index.data(role) : QVariant();
}

// Is 0 when the row has no item; UpdateWidgetByUid relies on that.
uint32_t DataItemWidget::Uid() const
{
    return uint32_t(Role(MFMR_UID).toUInt());
}

// Advances the main page and returns true once it is complete. FinishMainPage runs only in the
// step that completes it, since later calls stop at the pending test; running it twice would
// connect each button twice.
bool DataItemWidget::BuildStep(const std::function<bool()>& more)
{
    if (!m_ui->pending)
        return true;
    if (!m_ui->BuildStep(more))
        return false;
    FinishMainPage();
    return true;
}

// Builds whatever is left of the page in one go. On a finished page the first step returns true,
// so Update can call this each time at no cost.
void DataItemWidget::CreateFullModeUI()
{
    while (!BuildStep([] { return true; })) {}
}

// Without a builder the flag stays false and Update builds the page whole. With one, the row
// queues now at ordinary priority, and Update moves it forward once there is an analysed item to
// show.
void DataItemWidget::BuildInStages()
{
    m_buildInStages = m_builder != nullptr;
    if (m_ui->pending && m_builder)
        m_builder->Request(this, false);
}

// Completes the page at once for a caller that cannot wait for the builder's turns. It acts only
// if Update has left the row on the loading page waiting for its main page.
void DataItemWidget::FinishPendingBuild()
{
    if (!m_buildRequested)
        return;
    CreateFullModeUI();
    OnBuilt();
}

// Fills the row once its page is ready. The update uses the index held now, so a row rebound while
// it waited shows its new item, and one released meanwhile shows nothing until it is bound again.
void DataItemWidget::OnBuilt()
{
    if (!m_buildRequested)
        return;
    // Cleared before Update, so that a second report of the same build does nothing.
    m_buildRequested = false;
    if (m_index.isValid())
        Update();
}

// Wires the main page's widgets, which do not exist when the constructor runs.
void DataItemWidget::FinishMainPage()
{
    // Both stay hidden until an update finds effects or an acceleration to show.
    m_ui->starButton->hide();
    m_ui->accelerationButton->hide();

    // The player signal names no item, so the selection goes out first to tell the list which one
    // is meant. The edit button below follows the same order.
    connect(m_ui->playButton, &QPushButton::clicked, this, [this] {
        emit ItemSelectionChanged(m_index);
        emit ShowPlayer();
    });
    connect(m_ui->editItemButton, &QPushButton::clicked, this, [this] {
        emit ItemSelectionChanged(m_index);
        emit ShowEditor();
    });
    connect(m_ui->starButton, &QPushButton::clicked, this, &DataItemWidget::ShowEffectList);
    connect(m_ui->outputFileNameEditButton, &QPushButton::clicked, this,
            &DataItemWidget::OnOutputIconClicked);
    connect(m_ui->joinFileNameButton, &QPushButton::clicked, this, &DataItemWidget::OnOutputIconClicked);
    // Qt calls slots in the order they were connected, so the item is selected before its quality
    // editor is asked for. Keep these two connections in this order.
    connect(m_ui->outputQualityWidget, &QPushButton::clicked, this, &DataItemWidget::OnItemSelectionChanged);
    connect(m_ui->outputQualityWidget, &QPushButton::clicked, this, &DataItemWidget::OnOutputFileSizeClicked);
    connect(m_ui->audioStreamsWidget, &QPushButton::clicked, this, &DataItemWidget::OnItemSelectionChanged);
    connect(m_ui->subtitlesWidget, &QPushButton::clicked, this, &DataItemWidget::OnItemSelectionChanged);
    connect(m_ui->deleteItemButton, &QPushButton::clicked, this, &DataItemWidget::OnRemoveClicked);
    connect(m_ui->accelerationButton, &QPushButton::clicked, this,
            &DataItemWidget::OpenAccelerationSettingsRequested);
    connect(m_ui->statusWidget, &Converter::StatusWidget::Clicked, this, &DataItemWidget::OnStatusClicked);
    connect(m_ui->joinStatusWidget, &Converter::StatusWidget::Clicked, this,
            &DataItemWidget::OnStatusClicked);
    connect(m_ui->subtitlesWidget, &ComboBoxForSubtitleStreams::onPopupShown, this,
            &DataItemWidget::PausePlayback);
    connect(m_ui->subtitlesWidget, &ComboBoxForSubtitleStreams::subtitlesChanged, this,
            &DataItemWidget::OnSubtitilesChanged);
    connect(m_ui->subtitlesWidget, &ComboBoxForSubtitleStreams::ExtractSubtitles, this,
            &DataItemWidget::OnExtractSutitles);
    connect(m_ui->subtitlesWidget, &ComboBoxForSubtitleStreams::ApplySubtitlesToAll, this,
            &DataItemWidget::OnApplySubtitlesToAll);
    connect(m_ui->audioStreamsWidget, &ComboBoxForMediaStreams::currentIndexesChanged, this,
            &DataItemWidget::OnAudioStreamCurrentIndexesChanged);
    connect(m_ui->audioStreamsWidget, &ComboBoxForMediaStreams::ApplyAudioToAll, this,
            &DataItemWidget::OnApplyAudioToAll);
    connect(m_ui->audioStreamsWidget, &ComboBoxForMediaStreams::audioStreamsChangeCanceled, this,
            &DataItemWidget::OnAudioStreamsChangeCanceled);

    // A row built ahead of need gets here with no item. Rebind later clears m_mainShown, so the
    // page is announced again for the first item it really shows.
    ShowMainPage();
}

void DataItemWidget::BuildMainPageForMeasuring()
{
    CreateFullModeUI();
}

// Brings the row in line with its item, choosing the page first and then filling it. It can be
// called at any time and repeatedly; the steps that concern the main page skip themselves while
// that page is not shown.
void DataItemWidget::Update()
{
    const QVariant kind = Role(MFMR_ROW_KIND);
    m_kind = kind.canConvert<int>() ? MediaFileItemStates(kind.toInt()) : MediaFileItemStates(0);
    const int status = ToInt(Role(MFMR_STATUS));
    // The validity test matters because ToInt also gives 0 for a missing status, which must not
    // pass for an analysed item.
    if (status != DIS_ANALYSING && Role(MFMR_STATUS).isValid()) {
        if (m_ui->pending && m_buildInStages) {
            // The main page is built over the next turns of the event loop (first of the rows
            // waiting for theirs); the row shows its name on the loading page until then.
            m_buildRequested = true;
            m_builder->Request(this, true);
            m_ui->containerStackWidget->setCurrentWidget(m_ui->loadingFrame);
            UpdateFileInfo();
            return;
        }
        CreateFullModeUI();
        ShowMainPage();
    } else if (!m_mainShown) {
        m_ui->containerStackWidget->setCurrentWidget(m_ui->loadingFrame);
    }
    // During a conversion only the progress, status line and badge are refreshed. A row bound to
    // an item at 40% is filled completely once; the update at 41% then takes this short way and
    // leaves names, streams and preview alone.
    if (status == DIS_CONVERTING && m_filled) {
        UpdateConversionStatus();
        UpdateAcceleration();
        return;
    }
    // The order counts. UpdateFileStreams ends by refining the status line that
    // UpdateConversionStatus wrote, and it enables widgets, as UpdateOutputFileSize does. The
    // methods that take access away therefore come after them.
    UpdateJoinSpacer();
    UpdateFileInfo();
    UpdateConversionStatus();
    UpdatePreview();
    UpdateAcceleration();
    UpdateFileStreams();
    UpdateOutputFileSize();
    DisableEditableIfNeeded();
    UpdateInputAccess();
    // Stays false as long as only the loading page is shown, so the first update with the main
    // page is a full one.
    m_filled = MainShown();
}

// A joined member has no arrow towards an output; UpdateOutputFileSize hides its output part as
// well.
void DataItemWidget::UpdateJoinSpacer()
{
    if (!m_ui->pending)
        m_ui->transitionArrow->setVisible(m_kind != MFIS_JOIN_MEMBER);
}

void DataItemWidget::UpdateFileInfo()
{
    const QVariant title = Role(MFMR_TITLE);
    // Stands in only when the role is missing; a title that is present but empty stays empty.
    const QString name = title.isValid() ? title.toString() : tr("File not found");
    // Limits a label to the room its full text needs. Text 120 pixels wide with 10 pixels of
    // padding gives a maximum width of 120 + 4 + 10 = 134. The font's height is the lower bound,
    // so an empty name does not flatten the label. Polishing comes first because the style sets
    // the font and padding measured here.
    auto fit = [](Gui::ExtendedLabel* label) {
        label->ensurePolished();
        const QRect r = label->fontMetrics().boundingRect(label->GetOriginalText());
        const int frame = label->width() - label->contentsRect().width(); // padding of the style
        label->setMaximumSize(r.width() + 4 + frame,
                              qMax(r.height(), label->fontMetrics().height()) + label->height()
                                  - label->contentsRect().height());
    };
    // The loading page has its own labels, which exist before the main page is built.
    if (!MainShown()) {
        m_ui->loadingLabel->setText(tr("Loading file:"));
        SetName(m_ui->loadingFileName, name);
        fit(m_ui->loadingFileName);
        return;
    }
    const QVariant duration = Role(MFMR_DURATION);
    // The role counts microseconds. The integer division drops the fraction: 90,500,000 becomes 90
    // seconds, shown as 00:01:30.
    const QString durationText = duration.isValid()
        ? Util::DurationInSecondsToString(long(duration.toLongLong() / 1000000), "HH:mm:ss")
        : QString();
    // The labels of both the ordinary and the join page are filled, whichever is in front.
    m_ui->durationLabel->setText(durationText);
    m_ui->joinFilesDurationLabel->setText(durationText);
    const QString output = Role(MFMR_OUTPUT_FILE_NAME).toString();
    SetName(m_ui->outputFileName, output);
    SetName(m_ui->joinFileNameLabel, output);
    SetName(m_ui->inputFileName, name);
    const QVariant size = Role(MFMR_INPUT_SIZE);
    m_ui->inputFileSize->SetOriginalText(size.isValid() ? SizeText(quint64(size.toLongLong())) : QString());
    fit(m_ui->joinFileNameLabel);
}

// Chooses the picture and the effect and play buttons by the kind of preview. It also runs when a
// picture arrives from the cache and when the theme changes, so it must give the same result when
// repeated.
void DataItemWidget::UpdatePreview()
{
    if (!MainShown() || m_kind == MFIS_JOIN_HEADER)
        return;
    // Applies the style before the sizes and placeholder pictures below are read.
    ensurePolished();
    const QVariant type = Role(MFMR_PREVIEW_TYPE);
    // With no preview type known, or no item, the row keeps what it shows.
    if (!type.isValid())
        return;
    const int kind = ToInt(type);
    const bool video = ToBool(Role(MFMR_HAS_VIDEO_EFFECTS));
    const bool audio = ToBool(Role(MFMR_HAS_AUDIO_EFFECTS));
    switch (kind) {
    case MFIPT_NONE:
        m_ui->videoPreview->setPixmap(m_previewInvalid);
        break;
    case MFIPT_VIDEO:
        m_ui->videoPreview->setPixmap(m_previewVideo);
        m_ui->starButton->setVisible(video || audio);
        m_ui->playButton->show();
        break;
    case MFIPT_AUDIO:
        m_ui->videoPreview->setPixmap(m_previewAudio);
        // Only audio effects count here, whereas a video or picture item shows the star for either
        // sort.
        m_ui->starButton->setVisible(audio);
        m_ui->playButton->show();
        break;
    case MFIPT_OTHER:
        m_ui->videoPreview->setPixmap(m_previewUnknown);
        break;
    // The remaining kinds have a picture of their own. It is looked up by item and size, and made
    // only if the cache does not hold it.
    default: {
        const QSize size = m_ui->videoPreview->size();
        QPixmap shown = m_pictures ? m_pictures->Find(m_index, size) : QPixmap();
        if (shown.isNull()) {
            const QVariant picture = Role(MFMR_PREVIEW_PICTURE);
            if (!picture.canConvert<PreviewPicture>()) {
                m_ui->videoPreview->setPixmap(m_previewInvalid);
                break;
            }
            if (m_pictures) {
                // Decoded and scaled on the cache's worker (a few milliseconds a picture): the
                // row shows it once it arrives (ShowMadePicture), until then what it showed.
                m_pictures->Make(m_index, picture.value<PreviewPicture>(), size);
            } else {
                // A row without the cache decodes and scales the picture right here, holding the
                // caller until it is done.
                shown =
                    QPixmap::fromImage(RowPictureCache::ShownImage(picture.value<PreviewPicture>(), size));
                if (shown.isNull()) {
                    m_ui->videoPreview->setPixmap(m_previewInvalid);
                    break;
                }
            }
        }
        // Still null while the cache's worker makes the picture. The star and play buttons below
        // are set now all the same, without waiting for it.
        if (!shown.isNull())
            m_ui->videoPreview->setPixmap(shown);
        m_ui->starButton->setVisible(video || audio);
        m_ui->playButton->show();
        break;
    }
    }
}

void DataItemWidget::UpdateFileStreams()
{
    if (!MainShown())
        return;
    if (m_kind == MFIS_JOIN_HEADER) {
        // The join header has only a file count and no streams, so it leaves before the stream
        // widgets and the low volume check.
        m_ui->containerStackWidget->setCurrentWidget(m_ui->joinModeFrame);
        // For the join header this role holds the number of files; 0 or a missing value shows "No
        // Files" and hides the number.
        const int n = ToInt(Role(MFMR_SELECTION));
        if (n < 1) {
            m_ui->joinFilesAmountLabel->setText(tr("No Files"));
            m_ui->joinFilesAmountNumber->hide();
        } else {
            m_ui->joinFilesAmountLabel->setText(tr("Files:"));
            m_ui->joinFilesAmountNumber->setText(QString("%1").arg(n));
            m_ui->joinFilesAmountNumber->show();
        }
        return;
    }
    m_ui->containerStackWidget->setCurrentWidget(m_ui->mainModeFrame);
    const QVariant videoList = Role(MFMR_VIDEO_STREAMS);
    const QVariant audioList = Role(MFMR_AUDIO_STREAMS);
    const QVariant selected = Role(MFMR_SELECTED_AUDIO_STREAMS);
    const QVariant managerValue = Role(MFMR_SUBTITLES_MANAGER);
    SubtitlesManager* manager =
        managerValue.canConvert<SubtitlesManager*>() ? managerValue.value<SubtitlesManager*>() : nullptr;
    const QVariant limit = Role(MFMR_AUDIO_STREAMS_LIMIT);
    const QVariant presetName = Role(MFMR_PRESET_NAME);
    const std::string formatId = Role(MFMR_OUTPUT_FORMAT_ID).toString().toStdString();
    // The calls below can make the stream widgets report a change. While this is set, the handlers
    // drop such reports, which would otherwise go back to the model as edits by the user. Any
    // return added before the flag is cleared would leave the row deaf to real edits.
    m_updating = true;

    const QStringList videos = videoList.toStringList();
    // The stream lists carry one entry beyond the streams themselves, so a list needs two entries
    // to hold a stream; a list of one means none.
    const bool hasVideo = videoList.isValid() && videos.size() >= 2;
    const bool audioOnly = !hasVideo || Conf::IsAudioContainer(formatId);
    m_ui->audioStreamsWidget->setOnlyAudioAvailable(audioOnly);
    SetName(m_ui->inputFilePresetName, hasVideo ? videos.first() : tr("no video"));

    const QStringList audios = audioList.toStringList();
    // A limit of 0 means the output holds no audio (pictures, GIF).
    const bool audioEnabled =
        audioList.isValid() && audios.size() >= 2 && limit.isValid() && limit.toLongLong() > 0;
    m_ui->audioStreamsWidget->SetAudioEnabled(audioEnabled);
    m_ui->audioStreamsWidget->setEnabled(audioEnabled);
    if (audioEnabled) {
        // Leaves out the last entry, which is not a stream: of three entries, the first two become
        // tracks. The selection is set last, once the items and the limit it refers to are in
        // place.
        m_ui->audioStreamsWidget->setItems(audios.mid(0, audios.size() - 1));
        if (presetName.isValid())
            m_ui->audioStreamsWidget->setPresetName(presetName.toString());
        // Clamped before the cast, so a limit of 5,000,000,000 becomes 2,147,483,647 instead of
        // wrapping round.
        m_ui->audioStreamsWidget->setLimitOfStreams(int(std::min<qlonglong>(limit.toLongLong(), INT_MAX)));
        if (selected.isValid())
            m_ui->audioStreamsWidget->setCurrentIndexes(selected.toList());
    }

    // Subtitles need a picture to go with: a file without video offers none, even if it has a
    // subtitles manager.
    const bool subtitles = manager && hasVideo;
    m_ui->subtitlesWidget->SetSubtitlesEnabled(subtitles);
    m_ui->subtitlesWidget->setEnabled(subtitles);
    if (subtitles)
        m_ui->subtitlesWidget->SetSubtitleManager(manager);
    m_updating = false;

    if (ToBool(Role(MFMR_AUTO_CONVERT)))
        for (QWidget* w : std::initializer_list<QWidget*>{m_ui->audioStreamsWidget, m_ui->subtitlesWidget,
                                                          m_ui->inputFileName, m_ui->inputFileSize,
                                                          m_ui->inputFileSizeIcon, m_ui->outputQualityWidget})
            w->setEnabled(false);
    UpdateItemStatus();
}

// Decides which controls the item's state allows. It first enables by the general rule, then lets
// DisableEditableIfNeeded and ApplyInterfaceBlock take access away; in any other order the
// enabling would win.
void DataItemWidget::UpdateInputAccess()
{
    if (!MainShown())
        return;
    const QVariant statusValue = Role(MFMR_STATUS);
    // Without a status or a preset the present states stay as they are; only a block is still
    // enforced.
    if (!statusValue.isValid() || !Role(MFMR_PRESET_NAME).isValid()) {
        ApplyInterfaceBlock();
        return;
    }
    const int status = ToInt(statusValue);
    const bool general = status != DIS_ANALYSING && status != DIS_UNSUPPORTED;
    const std::string formatId = Role(MFMR_OUTPUT_FORMAT_ID).toString().toStdString();
    const QVariant videos = Role(MFMR_VIDEO_STREAMS);
    const QVariant audios = Role(MFMR_AUDIO_STREAMS);
    const bool hasVideo = videos.isValid() && videos.toStringList().size() > 1;
    const bool hasAudio = audios.isValid() && audios.toStringList().size() > 1;
    // The editor is closed to a source that lacks the streams the output would need. An audio-only
    // file has one entry in its video list, so hasVideo is false and a GIF or picture format
    // disables the edit button.
    const bool imageOutput = !hasVideo && Conf::IsImageContainer(formatId);
    const bool gifOutput = !hasVideo && formatId == Conf::IFormatFile::FORMAT_GIF;
    const bool audioOutput = !hasAudio && Conf::IsAudioContainer(formatId);
    m_ui->editItemButton->setEnabled(general && !imageOutput && !gifOutput && !audioOutput);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->outputFileName, m_ui->outputFileNameEditButton,
                                                      m_ui->starButton, m_ui->playButton, m_ui->durationLabel,
                                                      m_ui->clockLabel, m_ui->accelerationButton})
        w->setEnabled(general);
    // The quality button opens the size and quality editor: only where the size can be changed.
    m_ui->outputQualityWidget->setEnabled(general && ToBool(Role(MFMR_OUTPUT_SIZE_ADJUSTABLE)));
    DisableEditableIfNeeded();
    // Comes last, so that a blocked window overrules what the item itself would allow.
    ApplyInterfaceBlock();
}

// Only ever disables, and only for an item whose probe failed, so it can be called after any step
// that enables widgets.
void DataItemWidget::DisableEditableIfNeeded()
{
    if (!MainShown())
        return;
    const QVariant statusValue = Role(MFMR_STATUS);
    const int status = ToInt(statusValue);
    if (!statusValue.isValid() || !IsProbeFailed(DataItemStatus(status)))
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui->audioStreamsWidget, m_ui->subtitlesWidget, m_ui->outputQualityWidget, m_ui->editItemButton,
             m_ui->outputFileName, m_ui->outputFileNameEditButton, m_ui->starButton, m_ui->playButton,
             m_ui->durationLabel, m_ui->clockLabel, m_ui->accelerationButton})
        w->setEnabled(false);
}

// Enforces a block but never lifts one; lifting is done by OnBlockInterface.
void DataItemWidget::ApplyInterfaceBlock()
{
    if (!MainShown() || !m_blocked || m_kind == MFIS_JOIN_HEADER)
        return;
    m_ui->starButton->setEnabled(false);
    m_ui->playButton->setEnabled(false);
    m_ui->editItemButton->setEnabled(false);
}

void DataItemWidget::OnBlockInterface(bool block)
{
    // Remembered even when the main page is not shown yet, so that the first full update applies
    // it.
    m_blocked = block;
    if (!MainShown())
        return;
    if (m_kind != MFIS_JOIN_HEADER) {
        // Unblocking enables all three at first, and the calls below then correct that for the
        // item. For an unsupported file the play button is enabled here and disabled again by
        // UpdateInputAccess.
        m_ui->starButton->setEnabled(!block);
        m_ui->playButton->setEnabled(!block);
        m_ui->editItemButton->setEnabled(!block);
    }
    DisableEditableIfNeeded();
    UpdateInputAccess();
}

// Status line, badge and output size ------------------------------------------------------------

void DataItemWidget::UpdateConversionStatus()
{
    if (!MainShown())
        return;
    const QVariant statusValue = Role(MFMR_STATUS);
    if (!statusValue.isValid())
        return;
    const int status = ToInt(statusValue);
    const QVariant errorValue = Role(MFMR_PROCESSING_ERROR);
    // 0 stands for no error, also when the role is missing.
    const int errorCode = errorValue.canConvert<Proc::ProcessingError>()
        ? int(errorValue.value<Proc::ProcessingError>().GetErrorCode())
        : 0;
    // A join header has a status line of its own on its page; all texts below go to the one chosen
    // here.
    Converter::StatusWidget* line = m_kind == MFIS_JOIN_HEADER ? m_ui->joinStatusWidget : m_ui->statusWidget;
    auto set = [this, line](Converter::StatusWidget::Mode mode, const QString& text) {
        line->SetMode(mode);
        line->SetText(text);
        // An error names its cause where the pointer rests, as the click's message does.
        line->setToolTip(mode == Converter::StatusWidget::Error || mode == Converter::StatusWidget::Success
                             ? Role(MFMR_ERROR_MESSAGE).toString()
                             : QString());
    };
    // A running conversion returns here, before the bar is hidden. A paused one keeps its bar and
    // progress and changes only the text.
    if (status == DIS_CONVERTING) {
        const int progress = ToInt(Role(MFMR_PROGRESS));
        m_ui->conversionProgress->show();
        SetProgressValue(m_ui->conversionProgress, progress);
        m_ui->conversionProgress->setToolTip(QString("%1%").arg(progress));
        if (ToBool(Role(MFMR_CONVERSION_PAUSED)))
            set(Converter::StatusWidget::Default, StatusText("Paused"));
        else
            set(Converter::StatusWidget::Processing, StatusText("Converting..."));
        return;
    }
    m_ui->conversionProgress->hide();
    const bool fits = ToBool(Role(MFMR_COMPATIBLE_STREAMS_COUNT));
    // A failed conversion says why on the status too (a refused join, for one); a click shows it
    // in a message.
    line->setToolTip(status == DIS_CONVERSION_ERROR ? Role(MFMR_ERROR_MESSAGE).toString() : QString());
    // The first match wins, so narrow cases stand before wide ones: a replaced input before the
    // general transcoding error, and a ready item with too many tracks before the ready item with
    // an empty line.
    if (status == DIS_ANALYSING)
        set(Converter::StatusWidget::Processing, StatusText("Analyzing..."));
    else if (status == DIS_CONVERSION_ERROR && errorCode == Proc::INPUT_REPLACED)
        set(Converter::StatusWidget::Error, StatusText("File replaced")); // nothing was read
    else if (status == DIS_CONVERSION_ERROR)
        set(Converter::StatusWidget::Error, StatusText("Transcoding error"));
    else if (status == DIS_CANNOT_OPEN || status == DIS_UNSUPPORTED)
        set(Converter::StatusWidget::Error, StatusText("Cannot Open"));
    else if (status == DIS_PROTECTED)
        set(Converter::StatusWidget::Error, StatusText("Protected"));
    else if (status == DIS_EXPORTING)
        set(Converter::StatusWidget::Processing, StatusText("Exporting..."));
    else if (status >= DIS_EXPORT_FAILED && status <= DIS_BURN_APP_NOT_FOUND)
        set(Converter::StatusWidget::Error, StatusText("Failed to export"));
    else if (status == DIS_READY && !fits)
        set(Converter::StatusWidget::Error, StatusText("Attention"));
    else if ((status == DIS_READY || status == DIS_FINISHED || status >= 13)
             && (errorCode == 11 || errorCode == 15))
        set(Converter::StatusWidget::Error, StatusText("Cannot Open"));
    else if (status == DIS_FINISHED)
        set(Converter::StatusWidget::Success, StatusText("Finished"));
    else if (status == DIS_WAITING)
        set(Converter::StatusWidget::Default, StatusText("Waiting"));
    else if (status == DIS_STOPPED)
        set(Converter::StatusWidget::Default, StatusText("Stopped"));
    else if (status == DIS_READY)
        set(Converter::StatusWidget::Default, QString());
}

// Adds the low volume warning to a ready item, or clears the line. It leaves early for an error or
// an unfitting track selection, so it does not overwrite what UpdateConversionStatus has just put
// there.
void DataItemWidget::UpdateItemStatus()
{
    if (!MainShown())
        return;
    const QVariant statusValue = Role(MFMR_STATUS);
    if (!statusValue.isValid() || ToInt(statusValue) != DIS_READY)
        return;
    const QVariant errorValue = Role(MFMR_PROCESSING_ERROR);
    const int errorCode = errorValue.canConvert<Proc::ProcessingError>()
        ? int(errorValue.value<Proc::ProcessingError>().GetErrorCode())
        : 0;
    if (errorCode != 0 || !ToBool(Role(MFMR_COMPATIBLE_STREAMS_COUNT)))
        return;
    Converter::StatusWidget* line = m_kind == MFIS_JOIN_HEADER ? m_ui->joinStatusWidget : m_ui->statusWidget;
    if (ToBool(Role(MFMR_LOW_VOLUME))) {
        line->SetMode(Converter::StatusWidget::Warning);
        line->SetText(StatusText("Low volume"));
    } else {
        line->SetMode(Converter::StatusWidget::Default);
        line->SetText(QString());
    }
}

// Shows the badge for the acceleration in use and reports AccelerationAvailableChanged only when
// the badge appears or disappears, not when its text changes.
void DataItemWidget::UpdateAcceleration()
{
    if (!MainShown())
        return;
    const int features = ToInt(Role(MFMR_ACCELERATION));
    // Asks for the button's state relative to the row. A plain isVisible would be false whenever
    // the window is hidden, and each update would then report a change.
    const bool wasVisible = m_ui->accelerationButton->isVisibleTo(this);
    QString text;
    QString type = ACCELERATION_NONE;
    // Whole values are compared; one that equals none of these hides the badge.
    switch (features) {
    case TF_SWIFTPASS:
        text = tr("Swiftpass mode supported");
        type = ACCELERATION_SWIFT_PASS;
        break;
    case TF_INTEL:
    case TF_INTEL_2:
        text = tr("Intel acceleration used");
        type = ACCELERATION_INTEL;
        break;
    case TF_NVIDIA:
        text = tr("NVIDIA acceleration used");
        type = ACCELERATION_NVIDIA;
        break;
    case TF_AMD:
        text = tr("AMD acceleration used");
        type = ACCELERATION_AMD;
        break;
    default:
        m_ui->accelerationButton->hide();
        if (wasVisible)
            emit AccelerationAvailableChanged();
        return;
    }
    m_ui->accelerationButton->SetButtonText(text);
    m_ui->accelerationButton->show();
    // The look depends on this property and repolishing costs time, so it is done only when the
    // type differs from the last one shown.
    if (m_ui->accelerationButton->property("accelerationType").toString() != type) {
        m_ui->accelerationButton->setProperty("accelerationType", type);
        RepolishStyleWhenSeen(m_ui->accelerationButton, "accelerationType");
    }
    if (!wasVisible)
        emit AccelerationAvailableChanged();
}

void DataItemWidget::UpdateOutputFileSize()
{
    if (!MainShown())
        return;
    // The output of a join belongs to its header, so members show none. The frame is shown again
    // below, because the same widget may be reused for an ordinary item.
    if (m_kind == MFIS_JOIN_MEMBER) {
        m_ui->middleFrameFirst->hide();
        return;
    }
    m_ui->middleFrameFirst->show();
    m_ui->outputFileNameEditButton->setVisible(!ToBool(Role(MFMR_AUTO_CONVERT)));
    const QVariant sizeValue = Role(MFMR_OUTPUT_SIZE);
    const SizePair size = sizeValue.canConvert<SizePair>() ? sizeValue.value<SizePair>() : SizePair(0, 0);
    const QString low = SizeText(size.first);
    const QString high = SizeText(size.second);
    // The formatted texts are compared, not the byte counts. Two sizes that differ slightly but
    // both read 1.5 MB show that one text instead of a range from it to itself.
    const QString sizeText = low == high ? low : QString("%1 - %2").arg(low, high);
    m_ui->joinFilesSizeLabel->setText(sizeText);
    m_ui->outputQualityWidget->setEnabled(ToBool(Role(MFMR_OUTPUT_SIZE_ADJUSTABLE)));
    QString quality;
    // A missing quality arrives as 0 and ends in the default case.
    switch (ToInt(Role(MFMR_QUALITY))) {
    case 1:
        quality = tr("Original");
        break;
    case 2:
        quality = tr("Low quality");
        break;
    case 3:
        quality = tr("Normal quality");
        break;
    case 4:
        quality = tr("Good quality");
        break;
    case 5:
        quality = tr("High quality");
        break;
    case 6:
        quality = tr("Best quality");
        break;
    default:
        quality = tr("Undefined quality");
        break;
    }
    const std::string formatId = Role(MFMR_OUTPUT_FORMAT_ID).toString().toStdString();
    // For pictures the button names only the quality; for other formats it reads like "12 MB - 15
    // MB (Good quality)".
    m_ui->outputQualityWidget->SetButtonText(
        Conf::IsImageContainer(formatId) ? quality : QString("%1 (%2)").arg(sizeText, quality));
}

// Answers a click on the status with at most one box, tried in order: the offer to boost a quiet
// file, the notice about cleared audio tracks, then the error message.
void DataItemWidget::OnStatusClicked()
{
    if (!MainShown())
        return;
    const int status = ToInt(Role(MFMR_STATUS));
    const bool lowVolume = ToBool(Role(MFMR_LOW_VOLUME));
    // OpenAudioEditor names no item, so the item has to be selected before the box can lead there.
    emit ItemSelectionChanged(m_index);
    const Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
    if (lowVolume && status == DIS_READY) {
        Util::AlertBox box(
            Util::AlertBox::Question, tr("Low Volume"),
            tr("Looks like this file's audio is too quiet. Would you like to adjust the volume?"),
            QMessageBox::Yes | QMessageBox::Close, nullptr, flags);
        box.SetButtonText(QMessageBox::Yes, tr("Boost Volume"));
        if (box.Exec() == QMessageBox::Yes)
            emit OpenAudioEditor();
    } else if (!ToBool(Role(MFMR_COMPATIBLE_STREAMS_COUNT))) {
        const QString format = Role(MFMR_PRESET_NAME).toString();
        Util::AlertBox::Exec(
            Util::AlertBox::Information, QString(),
            tr("Selected audio tracks have been cleared due to %1 format restrictions. Please select "
               "the necessary audio tracks again.\nMaximum tracks supported by %1: %2")
                .arg(format)
                .arg(Role(MFMR_AUDIO_STREAMS_LIMIT).toLongLong()),
            QMessageBox::NoButton, nullptr, flags);
    } else if (const QString text = Role(MFMR_ERROR_MESSAGE).toString(); !text.isEmpty()) {
        // A box with nothing to say is not shown.
        Util::AlertBox::Exec(Util::AlertBox::Error, QString(), text, QMessageBox::NoButton, nullptr, flags);
    }
}

// Actions ---------------------------------------------------------------------------------------

void DataItemWidget::OnAudioStreamCurrentIndexesChanged(QVector<int> indexes)
{
    // Ignores changes that come from the row filling the widget itself in UpdateFileStreams.
    if (m_updating)
        return;
    // Leaves out the extra last entry again: three entries mean two tracks. An empty list gives
    // -1, raised to 0 before the cast, which would otherwise turn it into a huge unsigned number.
    const int count = Role(MFMR_AUDIO_STREAMS).toStringList().size() - 1;
    const AudioChoice value(static_cast<unsigned long>(std::max(count, 0)), indexes);
    emit DataEdited(m_index, QVariant::fromValue(value), MFMR_SELECTED_AUDIO_STREAMS);
}

// Puts back the selection stored in the model. It is sent again as an edit and also set in the
// widget, which still shows the abandoned choice.
void DataItemWidget::OnAudioStreamsChangeCanceled()
{
    const QVariant stored = Role(MFMR_SELECTED_AUDIO_STREAMS);
    if (!stored.isValid())
        return;
    QVector<int> indexes;
    for (const QVariant& v : stored.toList())
        indexes.append(v.toInt());
    OnAudioStreamCurrentIndexesChanged(indexes);
    if (MainShown())
        m_ui->audioStreamsWidget->setCurrentIndexes(stored.toList());
}

void DataItemWidget::OnRemoveClicked()
{
    emit ItemAboutToRemove(m_index);
}

void DataItemWidget::OnItemSelectionChanged()
{
    emit ItemSelectionChanged(m_index);
}

void DataItemWidget::ShowEffectList()
{
    if (!MainShown())
        return;
    // The star button goes along as the requester. The item's copy arrives later, and the delegate
    // drops the request if the button is gone by then.
    emit EffectListRequested(m_index, m_ui->starButton);
    emit ItemSelectionChanged(m_index);
}

void DataItemWidget::OnOutputFileSizeClicked()
{
    if (!MainShown())
        return;
    // A join header opens no quality editor; its button is simply let up again below.
    if (m_kind != MFIS_JOIN_HEADER)
        emit ItemQualityEditorRequested(Uid(), m_ui->outputQualityWidget);
    ReleaseUnlessDropped(m_ui->outputQualityWidget);
}

void DataItemWidget::OnOutputIconClicked()
{
    if (!MainShown())
        return;
    // The editor opens under the button that belongs to the page in front.
    Converter::DropDownButton* button =
        m_kind == MFIS_JOIN_HEADER ? m_ui->joinFileNameButton : m_ui->outputFileNameEditButton;
    emit OutputPathEditorRequested(Uid(), button);
    ReleaseUnlessDropped(button);
    emit ItemSelectionChanged(m_index);
}

void DataItemWidget::ReleaseUnlessDropped(Converter::DropDownButton* button)
{
    // A click checks the button; it stays down only while the editor it asked for is open under
    // it (no editor opened, e.g. while converting: it comes up at once).
    if (button && button->isChecked() && !button->GetDropDown())
        button->OnHideDropDown();
}

// Asks for the path editor just as a click on the edit button does. The button was not pressed
// here, which ReleaseUnlessDropped allows for by testing whether it is checked.
void DataItemWidget::PrepareToRename()
{
    OnOutputIconClicked();
}

void DataItemWidget::OnApplySubtitlesToAll()
{
    emit ApplySubtitlesToAllRequested(Uid());
}

void DataItemWidget::OnApplyAudioToAll(QVector<int> indexes)
{
    emit ApplyAudioToAllRequested(Uid(), indexes);
}

// Looks the picture up again by the present index instead of taking the one just made, so a
// picture that arrives after the row was bound to another item does not appear in the wrong row.
void DataItemWidget::ShowMadePicture()
{
    UpdatePreview();
}

void DataItemWidget::OnThemeChanged()
{
    UpdatePreview();
}

void DataItemWidget::OnSubtitilesChanged()
{
    if (m_updating)
        return;
    // The edit carries no value: the widget works on the item's own subtitles manager, so the role
    // alone tells the model that something changed.
    emit DataEdited(m_index, QVariant(), MFMR_UPDATE_SUBTITLES);
}

void DataItemWidget::UpdateWidgetByUid(uint32_t itemUid)
{
    // Parked rows have uid 0, so without the first test a request for item 0 would match all of
    // them.
    if (itemUid != 0 && itemUid == Uid())
        Update();
}

void DataItemWidget::OnExtractSutitles(int streamIndex)
{
    emit ExtractSubtitles(Uid(), streamIndex);
}

void DataItemWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Drop-downs hang from buttons that move with the layout, so they are closed instead of being
    // left in the old place. The two widgets exist only once the page is built.
    if (!m_ui->pending) {
        m_ui->audioStreamsWidget->HideDropDown();
        m_ui->subtitlesWidget->HideDropDown();
    }
}

void DataItemWidget::changeEvent(QEvent* event)
{
    // The badge's text is set by UpdateAcceleration and has to be fetched again in the new
    // language. The edit without a value tells the model to drop texts it has cached for the old
    // locale.
    if (event->type() == QEvent::LanguageChange) {
        m_ui->UpdateTranslation();
        UpdateAcceleration();
        emit DataEdited(m_index, QVariant(), MFMR_FLUSH_LOCALE_CACHES);
    }
    QWidget::changeEvent(event);
}

} // namespace Velmora
