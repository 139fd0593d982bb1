#pragma once
// Puts the frame of the edited overlay effect (crop, captions, image watermark) over the video in
// the player window and keeps it in step with the picture and the editors.
//
//   coordinator->SetLinkToPlayer(window, playerWidget, window->GetRenderer());
//   coordinator->RegisterListener(GUI_EFFECT_CROP, cropEditor);   // frames dragged reach it
//   cropEditor->SetEffectParameterChangeHandler(coordinator);     // its frame reaches the player
//   coordinator->SetCurrentEffect(GUI_EFFECT_CROP);               // the crop page is open
//
// The frame lives on a graphics scene in the window's logical pixels; the part over the picture
// (the work rect) is drawn into an image that the playback window lays over the picture. The
// mouse on the playback window moves and resizes the frame while an overlay page is open.
//
// Threads: GUI thread; OnPlayerVideoStreamChanged may be called from any thread (it only sets a
// flag that the next drawn picture consumes on the GUI thread).

#include "Applications/Reelsmith/Effect/Overlay/EffectPresenters.h"
#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameItem.h"
#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameSettings.h"

#include "PlayoutMotor/VideoRenderer.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QGraphicsScene;
class QWindow;
class QWidget;

namespace Velmora {

class PlayerEffectCoordinator : public QObject,
                                public IEffectParameterChangeHandler,
                                public Gui::ISelectionFrameEventHandler
{
    Q_OBJECT

public:
    explicit PlayerEffectCoordinator(QObject* parent = nullptr);
    ~PlayerEffectCoordinator() override;

    // Once: the window that shows the picture (its signals imageDrawBegin() and
    // imageSizeChange(QRect) are followed when it has them), the widget around it and where
    // the overlay picture goes. Throws std::invalid_argument for a missing window or renderer,
    // std::logic_error when called twice.
    void SetLinkToPlayer(QWindow* window, QWidget* playerWidget, Player::VideoRendererPtr renderer);
    void RegisterListener(const std::string& effectId, Converter::ISelectionFrameEventListener* listener);
    // Whether the player shows the expected output (player mode) or the input; asked whenever
    // the overlay is refreshed.
    void SetPlayerModeSource(std::function<bool()> source) { m_playerModeSource = std::move(source); }

    // The open editor page; an id without overlay (GUI_EFFECT_NONE too) removes the overlay.
    void SetCurrentEffect(const std::string& effectId);
    void EnableEffectEditMode(bool on);
    void SetPlayerMode(bool playerMode);
    void ShowOverlay(bool show) { m_removeOverlayOnDraw = !show; }
    void OnPlayerVideoStreamChanged() { m_updateOverlayOnDraw = true; }
    // The next drawn picture lays the overlay out again (a new video stream came).
    bool IsOverlayUpdatePending() const { return m_updateOverlayOnDraw; }

    void OnEffectParameterChanged(std::string effectId, const Core::Property& parameters) override;
    void OnFrameChanged(std::string effectId, const SelectionFrameSettings& settings) override;

    void OnNeedUpdate() override;
    void OnSelectionFrameGeometryChanged(const QRectF& frame) override;
    void OnCursorChanged(Qt::CursorShape shape) override;

    IEffectPresenter* GetPresenter() const { return m_presenter.get(); }
    QRectF GetWorkRect() const { return QRectF(m_workRect); }
    bool IsEditMode() const { return m_editMode; }
    // The overlay picture last handed to the renderer (null: removed).
    const QImage& GetOverlayImage() const { return m_overlayImage; }

public slots:
    // The picture's rectangle in the window, in device pixels.
    void HandleImageSizeChange(QRect imageRect);
    void HandleImageDrawBegin();
    void UpdateOverlayImage();
    void RemoveOverlayImage();

signals:
    void RequestEffectSettings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateSceneRect();
    void UpdateWorkRect();
    void RefreshPlayerMode();
    void ApplyEditorChange(const std::string& effectId, const std::function<void(IEffectPresenter&)>& change);
    std::shared_ptr<IEffectPresenter> CreateEffectPresenter(const std::string& effectId);

    QPointer<QWindow> m_window;
    QPointer<QWidget> m_playerWidget;
    Player::VideoRendererPtr m_renderer;
    std::unique_ptr<QGraphicsScene> m_scene;
    std::shared_ptr<IEffectPresenter> m_presenter;
    std::map<std::string, Converter::ISelectionFrameEventListener*> m_listeners;
    std::function<bool()> m_playerModeSource;
    QRect m_workRect;
    QImage m_overlayImage;
    std::array<QImage, 3> m_overlayPictures;
    size_t m_nextOverlayPicture = 0;
    bool m_editMode = false;
    bool m_dragging = false;
    // An editor's own change is placed on the player without being sent back to it.
    bool m_applyingEditorChange = false;
    QRectF m_placedFrame; // the last frame the overlay took while applying an editor's change
    std::atomic<bool> m_updateOverlayOnDraw{false};
    std::atomic<bool> m_removeOverlayOnDraw{false};
};

} // namespace Velmora
