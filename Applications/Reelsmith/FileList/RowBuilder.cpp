/*
 * Builds the widgets of file-list rows in small steps spread over turns of the event loop, so that
 * a long list does not block the window. RowBuilder holds a queue of rows and a timer, and on each
 * timeout gives steps to the front row while time is left. RowPage makes the content of one row:
 * first a loading page, then one stage per step, with the new widgets polished in the steps
 * between. Stages must run in order, since later ones fill frames and layouts made by earlier
 * ones. Until `pending` is false, widget pointers of later stages must not be used.
 */
#include "RowBuilder.h"

#include "Applications/Reelsmith/Widgets/ComboBoxButton.h"
#include "Applications/Reelsmith/Widgets/ComboBoxForMediaStreams.h"
#include "Applications/Reelsmith/Widgets/ComboBoxForSubtitleStreams.h"
#include "Applications/Reelsmith/Widgets/DropDownButton.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/LoomPane.h"
#include "Applications/Reelsmith/Widgets/StatusWidget.h"
#include "DataItemWidget.h"

#include "LoomToolbox/EventLoopTurn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Velmora {

using ExtendedLabel = Converter::ElidingTextLabel;

namespace {

// Plain text keeps a file name that contains markup characters from being read as rich text.
ExtendedLabel* NewLabel(const QString& name, QWidget* parent = nullptr)
{
    auto* label = new ExtendedLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* NewPlainLabel(const QString& name, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// With an owner the layout is installed on that widget at once. Without one it has no parent until
// the caller adds it to another layout or cell.
QHBoxLayout* NewRow(QWidget* owner = nullptr)
{
    auto* row = owner ? new QHBoxLayout(owner) : new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

QVBoxLayout* NewColumn(QWidget* owner = nullptr)
{
    auto* column = owner ? new QVBoxLayout(owner) : new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// Returns the widget with its own type, so that creating, naming and assigning fit in one
// expression. The names are what style sheet rules can select by.
template <typename T>
T* Named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// Makes just the loading page, which is cheap and can be shown at once. mainModeFrame and
// joinModeFrame do not exist until the first BuildStep.
RowPage::RowPage(QWidget* owner)
{
    auto* layout = NewColumn(owner);
    containerStackWidget = Named(new QStackedWidget(owner), "containerStackWidget");
    layout->addWidget(containerStackWidget);
    loadingFrame = Named(new LoomPane(), "loadingFrame");
    containerStackWidget->addWidget(loadingFrame);
    auto* loadingLayout = NewRow(loadingFrame);
    loadingLayout->setAlignment(Qt::AlignCenter);
    loadingLabel = NewPlainLabel("loadingLabel");
    loadingFileName = NewLabel("loadingFileName");
    loadingFileName->SetElideMode(Qt::ElideMiddle);
    loadingFileName->setWordWrap(false);
    loadingFileName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    loadingFileName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    loadingLayout->addWidget(loadingLabel, 1);
    loadingLayout->addWidget(loadingFileName, 3);
    containerStackWidget->setCurrentIndex(0);
}

// Does one step and returns true once the page is built and polished. Widgets left over from the
// last stage come first, and a call that polishes does not build, so each stage starts with an
// empty m_unpolished.
bool RowPage::BuildStep(const std::function<bool()>& more)
{
    if (!m_unpolished.empty()) {
        size_t done = 0;
        // At least one widget is polished even when no time is left, so every call makes progress.
        // With ten waiting and more() turning false after the fourth, `done` is 4, the first four
        // are erased and six stay for later calls.
        do {
            // A null entry is passed over but still counted, so it is erased with the others.
            if (QWidget* widget = m_unpolished[done])
                widget->ensurePolished();
            ++done;
        } while (done < m_unpolished.size() && more());
        m_unpolished.erase(m_unpolished.begin(), m_unpolished.begin() + std::ptrdiff_t(done));
        // False even if the list has just become empty: the next call builds the next stage or,
        // with nothing pending, reports the end.
        return false;
    }
    if (!pending)
        return true;
    BuildStage();
    // The style sheet's look of what the stage made is taken over the next steps: each new
    // widget would else be polished, with all it holds by then, on a later turn.
    for (QWidget* page : {mainModeFrame, joinModeFrame})
        CollectUnpolished(page);
    // True straight away if the closing stage left nothing to polish; otherwise the polishing
    // calls come first and a later call returns true above.
    return !pending && m_unpolished.empty();
}

// Lists children before their parent. ensurePolished also goes down into the children, so taking a
// parent first would polish its whole subtree in one step and defeat the time check between
// widgets.
void RowPage::CollectUnpolished(QWidget* widget)
{
    // The walk also goes below widgets that are polished already, because later stages add new
    // children to such frames.
    for (QObject* child : widget->children())
        if (child->isWidgetType())
            CollectUnpolished(static_cast<QWidget*>(child));
    if (!widget->testAttribute(Qt::WA_WState_Polished)) {
        // A new widget asks to be polished on the next turn: that would polish it with all it
        // holds at once.
        QCoreApplication::removePostedEvents(widget, QEvent::PolishRequest);
        // No widget gets in twice: BuildStep comes here only after the list has been emptied, and
        // polished widgets fail the test above.
        m_unpolished.emplace_back(widget);
    }
}

// Runs the stage m_stage points to, then moves on. Stages 0 to 5 create widgets and the next one
// closes the page, so a page takes at least seven building steps, plus those for polishing.
void RowPage::BuildStage()
{
    switch (m_stage) {
    case 0:
        BuildFramesAndLeft();
        break;
    case 1:
        BuildMiddleFirst();
        break;
    case 2:
        BuildStreamPickers();
        break;
    case 3:
        BuildStatus();
        break;
    case 4:
        BuildRight();
        break;
    case 5:
        BuildJoinPage();
        break;
    default:
        // Cleared before UpdateTranslation, which returns at once while the page is pending; the
        // other way round the texts would stay unset.
        pending = false;
        UpdateTranslation();
        break;
    }
    ++m_stage;
}

void RowPage::BuildFramesAndLeft()
{
    mainModeFrame = Named(new LoomPane(), "mainModeFrame");
    joinModeFrame = Named(new LoomPane(), "joinModeFrame");
    // These become pages 1 and 2 behind the loading page at 0. Adding them does not change the
    // current page, so the half-built row stays out of sight.
    containerStackWidget->addWidget(mainModeFrame);
    containerStackWidget->addWidget(joinModeFrame);

    auto* main = NewRow(mainModeFrame);
    leftFrame = Named(new LoomPane(), "leftFrame");
    transitionArrow = NewPlainLabel("transitionArrow");
    middleFrameFirst = Named(new LoomPane(), "middleFrameFirst");
    middleFrameSecond = Named(new LoomPane(), "middleFrameSecond");
    rightFrame = Named(new LoomPane(), "rightFrame");
    for (QWidget* w : {static_cast<QWidget*>(leftFrame), static_cast<QWidget*>(middleFrameFirst),
                       static_cast<QWidget*>(middleFrameSecond)})
        w->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    transitionArrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rightFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The stretch factors share out the width: if 800 pixels are left beside the arrow and the
    // right column, the left frame gets 400 and the middle ones 200 each, as far as their minimum
    // widths allow. The stretches between have factor 0 and take nothing then.
    main->addWidget(leftFrame, 2);
    main->addStretch();
    main->addWidget(transitionArrow, 0);
    main->addStretch();
    main->addWidget(middleFrameFirst, 1);
    main->addStretch();
    main->addWidget(middleFrameSecond, 1);
    main->addStretch();
    main->addWidget(rightFrame, 0);

    // Left: preview with overlays, then the input facts.
    auto* left = NewRow(leftFrame);
    videoPreview = NewPlainLabel("videoPreview");
    auto* beforeConversionInfoFrame = Named(new LoomPane(), "beforeConversionInfoFrame");
    left->addWidget(videoPreview);
    left->addWidget(beforeConversionInfoFrame);
    // The layout sits on the preview label itself, so the time, the buttons and the progress bar
    // are its children and are drawn over it.
    auto* overlay = NewColumn(videoPreview);
    auto* top = NewRow();
    auto* topLeft = NewColumn();
    previewTimeFrame = Named(new LoomPane(), "previewTimeFrame");
    auto* time = NewRow(previewTimeFrame);
    clockLabel = NewPlainLabel("clockLabel");
    durationLabel = NewPlainLabel("durationLabel");
    time->addStretch();
    time->addWidget(clockLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    time->addWidget(durationLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    time->addStretch();
    playButton = Named(new QPushButton(), "playButton");
    starButton = Named(new Converter::DropDownButton(), "starButton");
    topLeft->addWidget(previewTimeFrame, 0, Qt::AlignLeft | Qt::AlignTop);
    topLeft->addWidget(playButton, 0, Qt::AlignLeft | Qt::AlignTop);
    topLeft->addStretch();
    top->addLayout(topLeft);
    top->addStretch();
    top->addWidget(starButton, 0, Qt::AlignRight | Qt::AlignTop);
    overlay->addLayout(top);
    overlay->addStretch();
    conversionProgress = Named(new QProgressBar(), "conversionProgress");
    conversionProgress->setTextVisible(false);
    // An explicit hide keeps the bar hidden when the row is shown; it has to be shown explicitly
    // when needed.
    conversionProgress->hide();
    overlay->addWidget(conversionProgress);

    auto* info = NewColumn(beforeConversionInfoFrame);
    inputFileName = NewLabel("inputFileName");
    inputFileName->SetElideMode(Qt::ElideMiddle);
    info->addWidget(CreateTableCell(inputFileName, "leftContainerCell"));
    auto* sizeRow = NewRow();
    inputFileSizeIcon = NewPlainLabel("inputFileSizeIcon");
    inputFileSize = NewLabel("inputFileSize");
    sizeRow->addWidget(inputFileSizeIcon);
    sizeRow->addWidget(inputFileSize, 1);
    sizeRow->addStretch();
    info->addWidget(CreateTableCell(sizeRow, "leftContainerCell"));
    auto* presetRow = NewRow();
    inputFilePresetIcon = NewPlainLabel("inputFilePresetIcon");
    inputFilePresetName = NewLabel("inputFilePresetName");
    inputFilePresetName->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    presetRow->addWidget(inputFilePresetIcon);
    presetRow->addWidget(inputFilePresetName, 1);
    presetRow->addStretch();
    info->addWidget(CreateTableCell(presetRow, "leftContainerCell"));
}

// Middle: output name, size and quality, acceleration badge; then the stream pickers and the
// status line.
void RowPage::BuildMiddleFirst()
{
    auto* middle1 = NewColumn(middleFrameFirst);
    auto* nameRow = NewRow();
    outputFileName = NewLabel("outputFileName");
    outputFileName->SetElideMode(Qt::ElideMiddle);
    outputFileName->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    outputFileNameEditButton = Named(new Converter::DropDownButton(), "outputFileNameEditButton");
    outputFileNameEditButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nameRow->addWidget(outputFileName);
    nameRow->addWidget(outputFileNameEditButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    middle1->addWidget(CreateTableCell(nameRow, "containerCell"));
    outputQualityWidget = Named(new Converter::ComboBoxButton(), "outputQualityWidget");
    middle1->addWidget(CreateTableCell(outputQualityWidget, "containerCell"));
    auto* badgeRow = NewRow();
    accelerationButton = Named(new Converter::IconButton(), "accelerationButton");
    accelerationButton->SetAlignment(Qt::AlignLeft);
    // Maximum makes the size hint the upper limit, so the badge does not stretch over the whole
    // cell.
    accelerationButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    badgeRow->addWidget(accelerationButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    middle1->addWidget(CreateTableCell(badgeRow, "containerCell"));
}

// Creates the column layout of middleFrameSecond, which BuildStatus needs afterwards.
void RowPage::BuildStreamPickers()
{
    auto* middle2 = NewColumn(middleFrameSecond);
    subtitlesWidget = Named(new ComboBoxForSubtitleStreams(), "subtitlesWidget");
    subtitlesWidget->SetTextElideMode(Qt::ElideMiddle);
    audioStreamsWidget = Named(new ComboBoxForMediaStreams(), "audioStreamsWidget");
    middle2->addWidget(CreateTableCell(subtitlesWidget, "containerCell"));
    middle2->addWidget(CreateTableCell(audioStreamsWidget, "containerCell"));
}

void RowPage::BuildStatus()
{
    statusWidget = Named(new Converter::StatusWidget(), "statusWidget");
    // The cast holds because BuildStreamPickers put a QVBoxLayout on this frame. Before that stage
    // layout() would be null. The status becomes the third cell, below subtitles and audio.
    static_cast<QBoxLayout*>(middleFrameSecond->layout())
        ->addWidget(CreateTableCell(statusWidget, "containerCell"));
}

void RowPage::BuildRight()
{
    auto* right = NewColumn(rightFrame);
    auto* deleteRow = NewRow();
    deleteItemButton = Named(new QPushButton(), "deleteItemButton");
    deleteRow->addStretch();
    deleteRow->addWidget(deleteItemButton, 0, Qt::AlignRight | Qt::AlignTop);
    right->addWidget(CreateTableCell(deleteRow, "rightContainerCell"));
    editItemButton = Named(new Converter::IconButton(), "editItemButton");
    right->addWidget(CreateTableCell(editItemButton, "rightContainerCell"));
    // An empty third cell, as the left and middle columns have three cells too. The cast selects
    // the widget overload; a bare nullptr would fit the layout one as well.
    right->addWidget(CreateTableCell(static_cast<QWidget*>(nullptr), "rightContainerCell"));
}

void RowPage::BuildJoinPage()
{
    auto* join = NewRow(joinModeFrame);
    auto* joinNameRow = NewRow();
    joinNameRow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    joinFileNameLabel = NewLabel("joinFileNameLabel");
    joinFileNameLabel->SetElideMode(Qt::ElideMiddle);
    joinFileNameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    joinFileNameButton = Named(new Converter::DropDownButton(), "joinFileNameButton");
    joinFileNameButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    joinNameRow->addWidget(joinFileNameLabel);
    joinNameRow->addWidget(joinFileNameButton);
    // The name cell is the one item with a stretch factor, so it takes the spare width and the
    // others keep their own.
    join->addWidget(CreateTableCell(joinNameRow, "joinFileNameFrame"), 1);
    join->addStretch();
    joinStatusWidget = Named(new Converter::StatusWidget(), "joinStatusWidget");
    join->addWidget(joinStatusWidget);
    auto* amountRow = NewRow();
    joinFilesAmountLabel = NewPlainLabel("joinFilesAmountLabel");
    joinFilesAmountNumber = NewPlainLabel("joinFilesAmountNumber");
    amountRow->addStretch();
    // The icon labels of this page have no member; they can be reached by object name alone.
    amountRow->addWidget(NewPlainLabel("joinFilesAmountIcon"));
    amountRow->addWidget(joinFilesAmountLabel);
    amountRow->addWidget(joinFilesAmountNumber);
    join->addWidget(CreateTableCell(amountRow, "joinFilesAmountFrame"));
    auto* durationRow = NewRow();
    joinFilesDurationLabel = NewPlainLabel("joinFilesDurationLabel");
    durationRow->addWidget(NewPlainLabel("joinFilesDurationIcon"));
    durationRow->addWidget(joinFilesDurationLabel);
    join->addWidget(CreateTableCell(durationRow, "joinFilesDurationFrame"));
    auto* sizeRow2 = NewRow();
    joinFilesSizeLabel = NewPlainLabel("joinFilesSizeLabel");
    sizeRow2->addWidget(NewPlainLabel("joinFilesSizeIcon"));
    sizeRow2->addWidget(joinFilesSizeLabel);
    sizeRow2->addStretch();
    join->addWidget(CreateTableCell(sizeRow2, "joinFilesSizeFrame"));
}

// Can be called again after a language change. A call on an unfinished page does nothing, as
// widgets may still be missing, and nothing is lost: the closing stage calls it again.
void RowPage::UpdateTranslation()
{
    if (pending)
        return;
    // The texts are looked up in the translation context of DataItemWidget; using another class's
    // tr would miss their translations.
    editItemButton->SetButtonText(DataItemWidget::tr("Edit"));
    playButton->setToolTip(DataItemWidget::tr("Play"));
    starButton->setToolTip(DataItemWidget::tr("Effects"));
    outputFileNameEditButton->setToolTip(DataItemWidget::tr("Rename the output file"));
    joinFileNameButton->setToolTip(DataItemWidget::tr("Rename the joined file"));
    deleteItemButton->setToolTip(DataItemWidget::tr("Remove from the list"));
}

RowBuilder::RowBuilder()
{
    m_timer.setObjectName("rowBuilder");
    // An interval of 0 fires once per turn of the event loop, after waiting window system events
    // are handled.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &RowBuilder::Run);
}

RowBuilder::~RowBuilder() = default;

// Queues a row, at most once. With `first` it goes to the front and counts as shown: from A, B, C
// a first request for C gives C, A, B. A later plain request for a queued row changes neither its
// place nor its mark. Of two first requests, the later one is served earlier.
void RowBuilder::Request(DataItemWidget* row, bool first)
{
    const auto it =
        std::find_if(m_rows.begin(), m_rows.end(), [&](const Queued& queued) { return queued.row == row; });
    if (it != m_rows.end()) {
        if (!first)
            return;
        if (it == m_rows.begin()) {
            it->shown = true;
            return;
        }
        m_rows.erase(it);
    }
    if (first)
        m_rows.push_front({row, true});
    else
        m_rows.push_back({row, false});
    if (!m_timer.isActive())
        m_timer.start();
}

// Gives steps to the front row until the budget is spent or the queue is empty. An unfinished row
// stays at the front for the next timeout, unless a first request puts another before it.
void RowBuilder::Run()
{
    // Stages wait for a turn that has time left (painting and input come first), but for a
    // row that shows an item a busy turn is skipped at most once in a row, so rows in sight
    // get built while the window is busy too. Rows made ahead of need wait for a turn with
    // time left.
    if (!EventLoopTurn::HasTimeForDeferrableWork()
        && (!m_skipped || m_rows.empty() || !m_rows.front().shown)) {
        // On a series of busy turns with a shown row in front, the first is skipped, the second
        // works and clears the flag, the third is skipped again: every other turn does one step.
        m_skipped = true;
        return;
    }
    m_skipped = false;
    QElapsedTimer spent;
    spent.start();
    // Time is looked at before each step and inside a step, between the widgets it polishes.
    const std::function<bool()> more = [&spent] {
        return spent.nsecsElapsed() < kBudgetNs && EventLoopTurn::HasTimeForDeferrableWork();
    };
    bool first = true;
    // The first step runs without asking more(), which would be false on a busy turn and leave the
    // row without progress.
    while (!m_rows.empty() && (first || more())) {
        first = false;
        const QPointer<DataItemWidget> row = m_rows.front().row;
        // A null row is dropped without a build step, yet it uses up the free first pass: the next
        // row is then taken only if more() agrees.
        if (!row) {
            m_rows.pop_front();
            continue;
        }
        // A complete page shows its item in a step of its own.
        if (row->BuildStep(more)) {
            // Removed before OnBuilt runs: a request made from there can queue the row again, and
            // a row put in front meanwhile is not popped by mistake.
            m_rows.pop_front();
            row->OnBuilt();
        }
    }
    if (m_rows.empty())
        m_timer.stop();
}

} // namespace Velmora
