#pragma once
// The thin loading bar of the main window while added files are analysed: "Analyzing files...",
// a counter such as 03/12 whose first number is drawn in the accent colour, a progress bar and a
// cancel button. The controller listens to the transcoder model and drives the bar.

#include "TranscoderModelEventGUIAdapter.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

namespace Velmora {
class TranscoderModel;
} // namespace Velmora

namespace Velmora::Converter {

class FilePreloadingWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor accentColor READ GetAccentColor WRITE SetAccentColor)

public:
    explicit FilePreloadingWidget(QWidget* parent = nullptr);
    ~FilePreloadingWidget() override;

    void SetLoadedItemCount(unsigned long loaded, unsigned long total);
    void SetProgressRange(int minimum, int maximum);
    void SetProgressValue(int value);
    QColor GetAccentColor() const;
    void SetAccentColor(const QColor& color);

signals:
    void Canceled();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    Impl* m_impl;
};

class FilePreloadingController : public ITranscoderModelEvent
{
public:
    FilePreloadingController(FilePreloadingWidget& widget, TranscoderModel& model);
    ~FilePreloadingController() override;

    FilePreloadingController(const FilePreloadingController&) = delete;
    FilePreloadingController& operator=(const FilePreloadingController&) = delete;

    void SetPreloaderVisible(bool visible);
    // Tells whether more of the added list is still on its way to the model (a long list
    // arrives in parts): while it is, the model running out of work between two parts keeps the
    // bar and its counts instead of starting the count again.
    void SetMoreItemsComing(std::function<bool()> coming) { m_moreComing = std::move(coming); }

    void OnModelStatusChanged(unsigned int status) override;
    void OnItemAdded(unsigned int uid) override;
    void OnItemListAdded(const std::vector<unsigned int>& uids) override;
    void OnItemChanged(unsigned int uid) override;
    void OnItemRemoved(unsigned int uid) override;
    void OnAllTranscodingCompleted(bool success, const std::vector<Velmora::ioPath>& paths) override;
    void OnAllTranscodingAborted(const std::vector<Velmora::ioPath>& paths) override;

    void UpdateTotalItemCountAndProgressRange();
    // Shows the counter and the bar again: at once when they were last shown long enough ago,
    // else once that time has passed (a long list changes them at every finished probe, and a
    // user sees no more than a few changes a second).
    void UpdateLoadingProgress();
    void SetRefreshInterval(int ms) { m_refreshMs = ms; }
    void SetDefaultState();
    void OnItemsAdded(int count);

    int GetTotalCount() const { return m_total; }
    int GetLoadingCount() const { return m_loading; }

private:
    FilePreloadingWidget& m_widget;
    TranscoderModel& m_model;
    std::unique_ptr<TranscoderModelEventGUIAdapter> m_adapter;
    int m_total = 0;
    int m_loading = 0;
    // The model's counts of items and of items analysed as of its last item event (written on
    // the model's thread).
    std::atomic<int> m_modelCount{0};
    std::atomic<int> m_modelReady{0};
    std::function<bool()> m_moreComing;
    int m_refreshMs = 100;
    QElapsedTimer m_lastShown;
    QTimer m_refresh;

    void ShowLoadingProgress();
};

} // namespace Velmora::Converter
