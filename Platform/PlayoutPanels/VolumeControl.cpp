/*
 * Pairs a checkable mute button with a level slider from 0 to 100. What the user does is emitted
 * as Muted and VolumeChanged, while SetVolume and Mute only bring the widgets in line, so an owner
 * can feed its state back without an echo. Muting leaves the slider's level alone.
 */
#include "PlayoutPanels/VolumeControl.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

namespace Velmora::Gui {

VolumeControl::VolumeControl(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_mute = new QToolButton(this);
    m_mute->setObjectName("volumeMuteButton");
    m_mute->setCheckable(true);
    m_mute->setFocusPolicy(Qt::NoFocus);
    m_mute->setAutoRaise(true);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName("volumeSlider");
    m_slider->setRange(0, 100);
    m_slider->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_mute);
    layout->addWidget(m_slider, 1);
    // Uses clicked, not toggled, because setChecked() does not emit it; `checked` is the state
    // after the click.
    connect(m_mute, &QToolButton::clicked, this, [this](bool checked) {
        m_muted = checked;
        UpdateMuteLook();
        emit Muted(checked);
    });
    connect(m_slider, &QSlider::valueChanged, this, &VolumeControl::VolumeChanged);
    UpdateMuteLook();
    // Needs both widgets to exist, so it comes last.
    retranslateUI(this);
}

int VolumeControl::GetVolume() const
{
    return m_slider->value();
}

void VolumeControl::retranslateUI(QWidget*)
{
    m_mute->setToolTip(tr("Mute"));
    m_slider->setToolTip(tr("Volume level"));
}

void VolumeControl::SetVolume(int volume)
{
    // Keeps valueChanged, and with it VolumeChanged, from firing. The slider clamps the value: 130
    // becomes 100.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(volume);
}

void VolumeControl::Mute(bool mute)
{
    m_muted = mute;
    const QSignalBlocker block(m_mute);
    m_mute->setChecked(mute);
    // The blocked button reports nothing, so the icon is refreshed by hand from m_muted.
    UpdateMuteLook();
}

void VolumeControl::UpdateMuteLook()
{
    m_mute->setIcon(QIcon::fromTheme(m_muted ? "audio-volume-muted" : "audio-volume-high"));
}

} // namespace Velmora::Gui
