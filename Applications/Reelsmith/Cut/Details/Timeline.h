#pragma once
// The player's timeline: a slider over the time bounds with the playback marker. The slider
// counts milliseconds; positions are microseconds. A user move of the thumb and a
// SetPlaybackPosition that changes the position both end in PlaybackTimeChanged(); moving the
// playback marker (the player's own position) changes it silently.

#include "Applications/Reelsmith/Cut/Adapters/ITimeline.h"

#include "PlayoutPanels/AdvancedSlider.h"

#include <memory>

namespace Velmora::Converter::Details {

class Timeline : public Gui::AdvancedSlider, public Adapters::ITimeline
{
    Q_OBJECT
    Q_PROPERTY(QStringList displayFormatList READ DisplayFormatList WRITE SetDisplayFormatList)

public:
    explicit Timeline(QWidget* parent = nullptr);
    ~Timeline() override;

    void SetTimeBounds(avTime min, avTime max) override;
    avTime GetMinTime() const override { return m_min; }
    avTime GetMaxTime() const override { return m_max; }
    avTime GetPlaybackPosition() const override { return m_position; }
    void SetPlaybackPosition(avTime position) override;
    Adapters::ITimelineMarker* GetMarker(Adapters::ITimelineMarker::Type type) const override;

    QStringList DisplayFormatList() const { return m_formats; }
    void SetDisplayFormatList(const QStringList& formats) { m_formats = formats; }

    // Moves the thumb to `position` without any signal.
    void MoveThumb(avTime position);

signals:
    void PlaybackTimeChanged();
    void TimeBoundsChanged();

private:
    class PlaybackMarker;
    void OnValueChanged(int value);

    avTime m_min = 0;
    avTime m_max = 0;
    avTime m_position = 0;
    bool m_internalMove = false;
    QStringList m_formats;
    std::unique_ptr<PlaybackMarker> m_playbackMarker;
};

} // namespace Velmora::Converter::Details
