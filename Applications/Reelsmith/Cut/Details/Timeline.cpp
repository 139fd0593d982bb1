#include "Applications/Reelsmith/Cut/Details/Timeline.h"

#include <QSignalBlocker>

#include <algorithm>
#include <limits>

namespace Velmora::Converter::Details {

namespace {

int ToSlider(avTime us)
{
    const long long ms = std::max<avTime>(0, us) / 1000;
    return int(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

} // namespace

class Timeline::PlaybackMarker : public Adapters::ITimelineMarker
{
public:
    explicit PlaybackMarker(Timeline& timeline)
        : m_timeline(timeline)
    {
    }
    void SetPosition(avTime position) override
    {
        m_position = position;
        m_timeline.MoveThumb(position);
        m_timeline.m_position = position;
    }
    avTime GetPosition() const override { return m_position; }
    Type GetType() const override { return Playback; }

private:
    Timeline& m_timeline;
    avTime m_position = 0;
};

Timeline::Timeline(QWidget* parent)
    : Gui::AdvancedSlider(parent)
    , m_playbackMarker(std::make_unique<PlaybackMarker>(*this))
{
    setRange(0, 0);
    connect(this, &QSlider::valueChanged, this, &Timeline::OnValueChanged);
}

Timeline::~Timeline() = default;

void Timeline::SetTimeBounds(avTime min, avTime max)
{
    m_min = min;
    m_max = std::max(min, max);
    {
        m_internalMove = true;
        setRange(ToSlider(m_min), ToSlider(m_max));
        m_internalMove = false;
    }
    emit TimeBoundsChanged();
}

void Timeline::SetPlaybackPosition(avTime position)
{
    MoveThumb(position);
    if (position == m_position)
        return;
    m_position = position;
    emit PlaybackTimeChanged();
}

Adapters::ITimelineMarker* Timeline::GetMarker(Adapters::ITimelineMarker::Type type) const
{
    return type == Adapters::ITimelineMarker::Playback ? m_playbackMarker.get() : nullptr;
}

void Timeline::MoveThumb(avTime position)
{
    m_internalMove = true;
    setValue(ToSlider(position));
    m_internalMove = false;
}

void Timeline::OnValueChanged(int value)
{
    if (m_internalMove)
        return;
    const avTime position = avTime(value) * 1000;
    if (position == m_position)
        return;
    m_position = position;
    emit PlaybackTimeChanged();
}

} // namespace Velmora::Converter::Details
