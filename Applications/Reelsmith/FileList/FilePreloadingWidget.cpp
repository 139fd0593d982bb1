/*
 * Shows how far the analysis of newly added files has come. The widget only lays out its parts and
 * takes numbers through setters, while the controller decides when it is visible and what it says.
 * Model events reach the controller through the adapter; m_loading counts the items of the present
 * load, and two atomics carry the model's own counts over from its thread. Status events lead to a
 * refresh limited by a timer, or to SetDefaultState, which hides the bar and clears the counts for
 * the next load.
 */
#include "FilePreloadingWidget.h"

#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include "TranscodeBase/TranscoderModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <glog/logging.h>

namespace Velmora::Converter {

// Holds plain pointers: the widgets and layouts belong to their Qt parents, so deleting this
// struct frees none of them.
struct FilePreloadingWidget::Impl
{
    QHBoxLayout* widgetLayout = nullptr;
    QHBoxLayout* mainLayout = nullptr;
    QVBoxLayout* labelsAndProgressLayout = nullptr;
    QHBoxLayout* labelsLayout = nullptr;
    QHBoxLayout* cancelLayout = nullptr;
    LoomPane* mainFrame = nullptr;
    LoomPane* labelsAndProgressFrame = nullptr;
    LoomPane* cancelButtonFrame = nullptr;
    QLabel* filesLoadingLabel = nullptr;
    QLabel* loadedItemCountLabel = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancelButton = nullptr;
    QColor accent;

    static void Flat(QBoxLayout* layout)
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    void Build(QWidget* owner)
    {
        widgetLayout = new QHBoxLayout(owner);
        Flat(widgetLayout);
        mainFrame = new LoomPane(owner);
        // Style sheets and findChild address the parts by these object names, so renaming one can
        // change the look without a build error.
        mainFrame->setObjectName("mainFrame");
        widgetLayout->addWidget(mainFrame);
        mainLayout = new QHBoxLayout(mainFrame);
        Flat(mainLayout);
        labelsAndProgressFrame = new LoomPane(mainFrame);
        labelsAndProgressFrame->setObjectName("labelsAndProgressFrame");
        cancelButtonFrame = new LoomPane(mainFrame);
        cancelButtonFrame->setObjectName("cancelButtonFrame");
        mainLayout->addWidget(labelsAndProgressFrame);
        mainLayout->addWidget(cancelButtonFrame);
        labelsAndProgressLayout = new QVBoxLayout(labelsAndProgressFrame);
        Flat(labelsAndProgressLayout);
        // Made without a parent; addLayout below gives it to labelsAndProgressLayout.
        labelsLayout = new QHBoxLayout();
        Flat(labelsLayout);
        filesLoadingLabel = new QLabel(labelsAndProgressFrame);
        filesLoadingLabel->setObjectName("filesLoadingLabel");
        loadedItemCountLabel = new QLabel(labelsAndProgressFrame);
        loadedItemCountLabel->setObjectName("loadedItemCountLabel");
        // SetLoadedItemCount sends a coloured span, which plain text would show as markup.
        loadedItemCountLabel->setTextFormat(Qt::RichText);
        labelsLayout->addWidget(filesLoadingLabel, 0, Qt::AlignBottom);
        // The stretch keeps the caption at the left end and the counter at the right.
        labelsLayout->addStretch();
        labelsLayout->addWidget(loadedItemCountLabel, 0, Qt::AlignBottom);
        labelsAndProgressLayout->addLayout(labelsLayout);
        progress = new QProgressBar(labelsAndProgressFrame);
        progress->setObjectName("fileLoadingProgress");
        progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        progress->setTextVisible(false);
        labelsAndProgressLayout->addWidget(progress, 0, Qt::AlignTop);
        cancelLayout = new QHBoxLayout(cancelButtonFrame);
        Flat(cancelLayout);
        cancelButton = new QPushButton(cancelButtonFrame);
        cancelButton->setObjectName("fileLoadingCancelButton");
        cancelLayout->addWidget(cancelButton);
    }

    void Retranslate()
    {
        filesLoadingLabel->setText(QCoreApplication::translate("FilePreloadingWidget", "Analyzing files..."));
        cancelButton->setToolTip(QCoreApplication::translate("FilePreloadingWidget", "Cancel loading"));
    }
};

FilePreloadingWidget::FilePreloadingWidget(QWidget* parent)
    : QWidget(parent)
    , m_impl(new Impl)
{
    // A widget does not own the style it is given: one style serves every loading bar.
    static QStyle* fusion = QStyleFactory::create("Fusion");
    setStyle(fusion);
    m_impl->Build(this);
    m_impl->Retranslate();
    connect(m_impl->cancelButton, &QPushButton::clicked, this, &FilePreloadingWidget::Canceled);
}

FilePreloadingWidget::~FilePreloadingWidget()
{
    delete m_impl;
}

void FilePreloadingWidget::SetLoadedItemCount(unsigned long loaded, unsigned long total)
{
    // Numbers are padded to two digits and never cut: 3 of 12 reads 03/12, 3 of 120 reads 03/120.
    // The accent colour is read here, so a new one appears with the next count.
    m_impl->loadedItemCountLabel->setText(QString("<span style=\"color: %1 \">%2</span>/%3")
                                              .arg(m_impl->accent.name())
                                              .arg(loaded, 2, 10, QChar('0'))
                                              .arg(total, 2, 10, QChar('0')));
}

void FilePreloadingWidget::SetProgressRange(int minimum, int maximum)
{
    m_impl->progress->setRange(minimum, maximum);
}

void FilePreloadingWidget::SetProgressValue(int value)
{
    m_impl->progress->setValue(value);
}

QColor FilePreloadingWidget::GetAccentColor() const
{
    return m_impl->accent;
}

void FilePreloadingWidget::SetAccentColor(const QColor& color)
{
    m_impl->accent = color;
}

void FilePreloadingWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_impl->Retranslate();
}

// ---- FilePreloadingController -----------------------------------------------------------------

FilePreloadingController::FilePreloadingController(FilePreloadingWidget& widget, TranscoderModel& model)
    : m_widget(widget)
    , m_model(model)
    , m_adapter(std::make_unique<TranscoderModelEventGUIAdapter>(*this))
{
    // One pending shot covers a whole burst of updates.
    m_refresh.setSingleShot(true);
    QObject::connect(&m_refresh, &QTimer::timeout, [this] { ShowLoadingProgress(); });
    // The count of items is read with each item's event on the model's thread: asking the model
    // here would wait for its lock, which probing workers take.
    m_adapter->SetStateReader([this] {
        m_modelCount.store(int(m_model.GetItemCount()));
        m_modelReady.store(int(m_model.GetReadyItemCount()));
    });
    // Registered last, once the state reader is in place, because events may arrive from here on.
    m_model.RegisterEventHandler(m_adapter.get());
}

FilePreloadingController::~FilePreloadingController()
{
    try {
        // The model was given a bare pointer to the adapter, so it must let go before m_adapter is
        // destroyed. An exception must not leave the destructor, hence the catch.
        m_model.UnregisterEventHandler(m_adapter.get());
    } catch (const std::exception& e) {
        LOG(ERROR) << "Unregistering the loading bar failed: " << e.what();
    }
}

void FilePreloadingController::SetPreloaderVisible(bool visible)
{
    m_widget.setVisible(visible);
}

void FilePreloadingController::UpdateTotalItemCountAndProgressRange()
{
    // m_total takes in items that were listed before this load, while the bar's range covers only
    // the m_loading new ones. ShowLoadingProgress needs both to tell old items from new.
    m_total = m_modelCount.load();
    m_widget.SetProgressRange(0, m_loading);
}

void FilePreloadingController::OnItemAdded(unsigned int)
{
    // A single item does not open the bar; it joins the count only when a load is already being
    // shown.
    if (!m_widget.isVisible())
        return;
    ++m_loading;
    UpdateTotalItemCountAndProgressRange();
}

void FilePreloadingController::OnItemListAdded(const std::vector<unsigned int>& uids)
{
    OnItemsAdded(int(uids.size()));
}

void FilePreloadingController::OnItemsAdded(int count)
{
    const bool wasVisible = m_widget.isVisible();
    // One item alone is not worth a bar, the same rule as in OnItemAdded; twelve at once open it
    // with the range 0 to 12.
    if (count == 1 && !wasVisible)
        return;
    m_loading += count;
    UpdateTotalItemCountAndProgressRange();
    if (!wasVisible)
        m_widget.show();
}

void FilePreloadingController::OnItemRemoved(unsigned int)
{
    // Outside a load there is nothing to take off, and the count must not go below zero.
    if (m_loading <= 0)
        return;
    --m_loading;
    UpdateTotalItemCountAndProgressRange();
}

void FilePreloadingController::OnModelStatusChanged(unsigned int status)
{
    // Analysis under way refreshes the numbers. A pause with more of the list still to come does
    // the same, but only while the bar is visible. Any other status ends the load.
    if ((status & TMS_HAS_ITEMS) && (status & TMS_ANALYSING))
        UpdateLoadingProgress();
    else if (m_widget.isVisible() && (status & TMS_HAS_ITEMS) && m_moreComing && m_moreComing())
        UpdateLoadingProgress(); // between two parts of a long list
    else
        SetDefaultState();
}

void FilePreloadingController::UpdateLoadingProgress()
{
    // With the interval at 100 ms, a call 30 ms after the last showing starts the timer for the
    // remaining 70 ms. Further calls in that time do nothing, and the timer then shows the newest
    // counts.
    if (m_lastShown.isValid() && m_lastShown.elapsed() < m_refreshMs) {
        if (!m_refresh.isActive())
            m_refresh.start(int(m_refreshMs - m_lastShown.elapsed()));
        return;
    }
    ShowLoadingProgress();
}

void FilePreloadingController::ShowLoadingProgress()
{
    // A direct showing makes a pending one needless, and the interval is counted from here.
    m_refresh.stop();
    m_lastShown.start();
    // The number of the item being analysed now; items that were in the list before and are
    // not ready can push it below 1, which shows as 1.
    const int loaded = std::max(1, std::min(m_loading, m_modelReady.load() + m_loading - m_total + 1));
    m_widget.SetProgressValue(loaded);
    m_widget.SetLoadedItemCount(static_cast<unsigned long>(loaded),
                                static_cast<unsigned long>(std::max(m_loading, 0)));
}

void FilePreloadingController::SetDefaultState()
{
    // A shot left running would write numbers into the bar after its reset.
    m_refresh.stop();
    // An invalid timer lets the first update of the next load show at once.
    m_lastShown.invalidate();
    m_widget.hide();
    m_widget.SetProgressValue(0);
    m_total = 0;
    m_loading = 0;
}

void FilePreloadingController::OnItemChanged(unsigned int) {}
void FilePreloadingController::OnAllTranscodingCompleted(bool, const std::vector<Velmora::ioPath>&) {}
void FilePreloadingController::OnAllTranscodingAborted(const std::vector<Velmora::ioPath>&) {}

} // namespace Velmora::Converter
