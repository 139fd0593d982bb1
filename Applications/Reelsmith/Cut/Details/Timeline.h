#pragma once
// The player's timeline: the progress slider extended for cutting. It shows the playback
// position and, in cut mode, the two cut markers with the span between them and a marker at
// every removed fragment. One slider position is one pixel of the groove; times (µs) map to
// positions linearly over the time bounds. A user move of the slider and a SetPlaybackPosition
// that changes the position end in PlaybackTimeChanged(). The cut markers are kept at least two
// positions apart; each shows its time in a small label under it.

#include "Applications/Reelsmith/Cut/Adapters/ITimeline.h"

#include "PlayoutPanels/AdvancedSlider.h"

#include <QStringList>

#include <memory>

namespace Velmora::Converter::Details {

class TimelineMarker;

class Timeline : public Gui::AdvancedSlider, public Adapters::ITimeline
{
    Q_OBJECT
    Q_PROPERTY(QString styleTag READ getStyleTag WRITE setStyleTag)
    Q_PROPERTY(QStringList displayFormatList READ getDisplayFormatList WRITE setDisplayFormatList)

public:
    explicit Timeline(QWidget* parent = nullptr);
    ~Timeline() override;

    QString getStyleTag() const { return m_styleTag; }
    void setStyleTag(const QString& tag) { m_styleTag = tag; }
    QStringList getDisplayFormatList() const { return m_formats; }
    void setDisplayFormatList(const QStringList& formats) { m_formats = formats; }

    void SetTimeBounds(avTime min, avTime max) override;
    avTime GetMinTime() const override { return m_min; }
    avTime GetMaxTime() const override { return m_max; }
    Adapters::ITimelineMarker* AddMarker(Adapters::ITimelineMarker::Type type, avTime position) override;
    void RemoveMarker(Adapters::ITimelineMarker* marker) override;
    std::vector<Adapters::ITimelineMarker*> GetMarkers() const override { return m_markers; }
    Adapters::ITimelineMarker* GetMarker(Adapters::ITimelineMarker::Type type) const override;
    avTime GetPlaybackPosition() const override { return m_position; }
    void SetPlaybackPosition(avTime position) override;
    void AlignMarker(Adapters::ITimelineMarker* marker, const Adapters::ITimelineMarker* reference) override;

    int time2position(avTime time) const;
    avTime position2time(int position) const;
    // Re-places the thumbs from their times, keeps the cut markers apart (the marker of `type`
    // is the one that moved) and rebuilds the coloured ranges.
    void UpdateRanges(Adapters::ITimelineMarker::Type type);
    void UpdateVisibleMarkerPositions();
    void AdjustMinMarkersDistance(Adapters::ITimelineMarker::Type type);
    void ClearRanges();
    TimelineMarker* GetTimelineMarker(Adapters::ITimelineMarker::Type type) const;
    Gui::AdvancedSliderThumb* GetMarkerThumb(Adapters::ITimelineMarker::Type type) const;
    // The text the hover tooltip shows for the cursor at local x.
    QString HoverText(double x) const;

signals:
    void TimeBoundsChanged();
    void PlaybackTimeChanged();

public slots:
    void OnValueChanged(int value);

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class MarkerObserver;
    void UpdatePositionInterpolation();
    // Puts the slider's value at the playback marker's time (no PlaybackTimeChanged()).
    void PlaceSliderValue();
    void AdjustBeginMarkerDistance(TimelineMarker* begin, TimelineMarker* end);
    void AdjustEndMarkerDistance(TimelineMarker* begin, TimelineMarker* end);
    void AlignTimelineMarker(TimelineMarker* marker, const TimelineMarker* reference);

    struct Mapping
    {
        double t0 = 0, t1 = 0, p0 = 0, p1 = 0;
    };

    QString m_styleTag;
    QStringList m_formats;
    avTime m_min = 0;
    avTime m_max = 0;
    avTime m_position = 0;
    std::vector<Adapters::ITimelineMarker*> m_markers;
    Mapping m_mapping;
    bool m_valueGuard = false;
    std::unique_ptr<MarkerObserver> m_markerObserver;
};

} // namespace Velmora::Converter::Details
