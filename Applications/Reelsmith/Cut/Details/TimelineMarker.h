#pragma once
// One marker of the timeline: owns one thumb of the slider (made by the timeline's addThumb with
// the marker's style tag) and, for the cut markers, a small time label under the thumb placed in
// the timeline's window. A move of the thumb by the user updates the position and tells the
// observers; SetPosition by code moves the thumb silently (only the playback marker reports it).

#include "Applications/Reelsmith/Cut/Adapters/ITimeline.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include <QLabel>

namespace Velmora::Gui {
class AdvancedSliderThumb;
} // namespace Velmora::Gui

namespace Velmora::Converter::Details {

class Timeline;

class TimelineMarker : public QObject,
                       public Adapters::ITimelineMarker,
                       public Core::EventHandlerList<Adapters::ITimelineMarkerEventObserver>
{
    Q_OBJECT

public:
    TimelineMarker(Type type, avTime position, Timeline* timeline);
    ~TimelineMarker() override;

    Type GetType() const override { return m_type; }
    avTime GetPosition() const override { return m_position; }
    void SetPosition(avTime position) override;
    void SetReadOnly(bool readOnly) override;

    bool IsDragged() const { return m_dragged; }
    Gui::AdvancedSliderThumb* GetSliderThumb() const { return m_thumb; }
    QLabel* GetTimeLabel() const { return m_label; }

    // "default", "CutBegin", "CutEnd", "CutGap"; empty for other values.
    static QString MarkerType(const ITimelineMarker* marker);
    static QString MarkerType(Type type);
    // The thumb's tag: the type name, with the position for a gap ("CutGap_1500000").
    static QString MarkerStyleTag(const ITimelineMarker* marker);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateSliderThumb();
    void ConnectMarkerToSliderThumb();
    void CreateTimeLabel();
    void UpdateLabel();
    void Notify(avTime position);

    avTime m_position;
    Type m_type;
    bool m_dragged = false;
    QPointer<Timeline> m_timeline;
    QPointer<Gui::AdvancedSliderThumb> m_thumb;
    QPointer<QLabel> m_label;
};

} // namespace Velmora::Converter::Details
