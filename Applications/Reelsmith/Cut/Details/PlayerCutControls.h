#pragma once
// The trim controls of the player's control panel. The cut module fills them in; until then
// the panel shows no trim controls and this class only names the slot.

#include "TuningSets/AvTime.h"

#include <QWidget>

namespace Velmora::Converter::Details {

class PlayerCutControls : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    void SetPlaybackTime(avTime time) { m_playbackTime = time; }
    avTime GetPlaybackTime() const { return m_playbackTime; }

private:
    avTime m_playbackTime = 0;
};

} // namespace Velmora::Converter::Details
