#pragma once
// A mute button and a volume slider (0..100). The user's changes are reported by VolumeChanged
// and Muted; SetVolume and Mute only show a value and report nothing.

#include <QWidget>

class QSlider;
class QToolButton;

namespace Velmora::Gui {

class VolumeControl : public QWidget
{
    Q_OBJECT

public:
    explicit VolumeControl(QWidget* parent = nullptr);

    int GetVolume() const;
    bool IsMuted() const { return m_muted; }
    QSlider* GetSlider() const { return m_slider; }
    QToolButton* GetMuteButton() const { return m_mute; }

    // Texts again after a language change; `context` is the widget whose form owns this one.
    void retranslateUI(QWidget* context);

public slots:
    void SetVolume(int volume);
    void Mute(bool mute);

signals:
    void VolumeChanged(int volume);
    void Muted(bool muted);

private:
    void UpdateMuteLook();

    QToolButton* m_mute = nullptr;
    QSlider* m_slider = nullptr;
    bool m_muted = false;
};

} // namespace Velmora::Gui
