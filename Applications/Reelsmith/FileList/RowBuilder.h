#pragma once
// The pages of a file-list row and the builder that makes them a step at a time. A row widget
// starts with its small loading page; its main and join pages are built in stages, each stage's
// widgets made at once and then given the style sheet's look one widget per step (a stage's
// polish took up to 10 ms, far more than making its widgets), either all at once or by the list
// view's RowBuilder, as many steps per turn of the event loop as its time allows. GUI thread
// only.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;
class LoomPane;

namespace Velmora {
class ComboBoxForMediaStreams;
class ComboBoxForSubtitleStreams;
class DataItemWidget;
namespace Converter {
class ComboBoxButton;
class DropDownButton;
class ElidingTextLabel;
class IconButton;
class StatusWidget;
} // namespace Converter

// The widgets of one row: the loading page, made with the row, and the main and join pages,
// built in stages.
struct RowPage
{
    using Label = Converter::ElidingTextLabel;

    explicit RowPage(QWidget* owner);

    // True until the main and join pages are complete.
    bool pending = true;

    QStackedWidget* containerStackWidget = nullptr;
    LoomPane* loadingFrame = nullptr;
    LoomPane* mainModeFrame = nullptr;
    LoomPane* joinModeFrame = nullptr;
    QLabel* loadingLabel = nullptr;
    Label* loadingFileName = nullptr;

    // Main page.
    LoomPane* leftFrame = nullptr;
    QLabel* transitionArrow = nullptr;
    LoomPane* middleFrameFirst = nullptr;
    LoomPane* middleFrameSecond = nullptr;
    LoomPane* rightFrame = nullptr;
    QLabel* videoPreview = nullptr;
    LoomPane* previewTimeFrame = nullptr;
    QLabel* clockLabel = nullptr;
    QLabel* durationLabel = nullptr;
    QPushButton* playButton = nullptr;
    Converter::DropDownButton* starButton = nullptr;
    QProgressBar* conversionProgress = nullptr;
    Label* inputFileName = nullptr;
    QLabel* inputFileSizeIcon = nullptr;
    Label* inputFileSize = nullptr;
    QLabel* inputFilePresetIcon = nullptr;
    Label* inputFilePresetName = nullptr;
    Label* outputFileName = nullptr;
    Converter::DropDownButton* outputFileNameEditButton = nullptr;
    Converter::ComboBoxButton* outputQualityWidget = nullptr;
    Converter::IconButton* accelerationButton = nullptr;
    ComboBoxForSubtitleStreams* subtitlesWidget = nullptr;
    ComboBoxForMediaStreams* audioStreamsWidget = nullptr;
    Converter::StatusWidget* statusWidget = nullptr;
    QPushButton* deleteItemButton = nullptr;
    Converter::IconButton* editItemButton = nullptr;

    // Join page.
    Label* joinFileNameLabel = nullptr;
    Converter::DropDownButton* joinFileNameButton = nullptr;
    Converter::StatusWidget* joinStatusWidget = nullptr;
    QLabel* joinFilesAmountLabel = nullptr;
    QLabel* joinFilesAmountNumber = nullptr;
    QLabel* joinFilesDurationLabel = nullptr;
    QLabel* joinFilesSizeLabel = nullptr;

    // Builds a little more of the pages: gives the widgets the last stage made their look, one by
    // one while `more` says there is time (at least one), or else makes the next stage's widgets.
    // True once the pages are complete.
    bool BuildStep(const std::function<bool()>& more);
    // The texts of the built pages in the current language.
    void UpdateTranslation();

private:
    static constexpr int kStages = 7;
    int m_stage = 0;
    // Widgets made by the last stage still without their look, innermost first: each polish then
    // takes one widget (a widget's polish also polishes its children that have none yet).
    std::vector<QPointer<QWidget>> m_unpolished;

    void BuildStage();
    void CollectUnpolished(QWidget* widget);

    void BuildFramesAndLeft();
    void BuildMiddleFirst();
    void BuildStreamPickers();
    void BuildStatus();
    void BuildRight();
    void BuildJoinPage();
};

// Builds the main pages of the rows of one list view a few stages per turn of the event loop:
// rows in sight first, then rows made ahead of need. A stage takes a few milliseconds; a whole
// page far more. The list view owns it; rows that go away leave the queue by themselves.
class RowBuilder : public QObject
{
public:
    RowBuilder();
    ~RowBuilder() override;
    RowBuilder(const RowBuilder&) = delete;
    RowBuilder& operator=(const RowBuilder&) = delete;

    // `first`: a row that shows (or is about to show) an item, built before the rows made ahead
    // of need (spare rows).
    void Request(DataItemWidget* row, bool first);
    // No row waits for its main page to be built.
    bool IsIdle() const { return m_rows.empty(); }

private:
    // Time given to building in one turn; at least one step runs.
    static constexpr qint64 kBudgetNs = 3000000;

    void Run();

    struct Queued
    {
        QPointer<DataItemWidget> row;
        bool shown; // shows an item (else made ahead of need)
    };
    std::deque<Queued> m_rows;
    QTimer m_timer;
    bool m_skipped = false;
};

} // namespace Velmora
