/*
 * Keeps one effect presenter at a time between an effect's editor and the player window. Editor
 * changes go through ApplyEditorChange() to the presenter, after which the scene is rendered into
 * an image and handed to the renderer. Mouse events take the other way: the event filter gives
 * them to the frame item, and the geometry changes it reports are passed to the listener
 * registered for the effect. A flag tells the two directions apart, so that an editor's own change
 * is not echoed as a user's. SetLinkToPlayer() has to come before an effect is chosen, because it
 * creates the scene.
 */
#include "Applications/Reelsmith/Effect/Overlay/PlayerEffectCoordinator.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"

#include "AvKinds/DataVideo.h"
#include "FramePainterPanels/VideoPlaybackOpenglWindow.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <glog/logging.h>

#include <cmath>
#include <stdexcept>

namespace Velmora {

namespace {

using Factory = std::shared_ptr<IEffectPresenter> (*)(QGraphicsScene*, Gui::ISelectionFrameEventHandler*);

// An unknown id gives nullptr, which leads to no presenter and no overlay rather than an error; a
// new overlay effect needs its own case here.
Factory FactoryOf(const std::string& effectId)
{
    if (effectId == GUI_EFFECT_CROP)
        return &CropEffectPresenter::CreatePresenter;
    if (effectId == GUI_EFFECT_WATERMARK)
        return &ImageWatermarkEffectPresenter::CreatePresenter;
    if (effectId == GUI_EFFECT_CAPTIONS)
        return &CaptionsEffectPresenter::CreatePresenter;
    return nullptr;
}

} // namespace

PlayerEffectCoordinator::PlayerEffectCoordinator(QObject* parent)
    : QObject(parent)
{
}

PlayerEffectCoordinator::~PlayerEffectCoordinator()
{
    // The presenter goes first because its item sits in m_scene and must leave it while the scene
    // still exists.
    m_presenter.reset();
    if (m_window)
        m_window->removeEventFilter(this);
}

void PlayerEffectCoordinator::SetLinkToPlayer(QWindow* window, QWidget* playerWidget,
                                              Player::VideoRendererPtr renderer)
{
    if (!window)
        throw std::invalid_argument("playback window is NULL");
    if (!renderer)
        throw std::invalid_argument("videoRendererProxy is NULL");
    // All checks come before the first assignment, so a refused call leaves the coordinator as it
    // was. A second link is refused even for the same window.
    if (m_window || m_renderer || m_scene)
        throw std::logic_error("SetLinkToPlayer() has been called already");
    m_window = window;
    m_playerWidget = playerWidget;
    m_renderer = std::move(renderer);
    m_scene = std::make_unique<QGraphicsScene>();
    // The window's drawing signals arrive here on the GUI thread (queued when sent from another
    // thread), so the work rect and the pending flags are only ever touched there.
    if (auto* playback = qobject_cast<Player::VideoPlaybackOpenglWindow*>(window)) {
        connect(playback, &Player::VideoPlaybackOpenglWindow::imageSizeChange, this,
                &PlayerEffectCoordinator::HandleImageSizeChange);
        connect(playback, &Player::VideoPlaybackOpenglWindow::imageDrawBegin, this,
                &PlayerEffectCoordinator::HandleImageDrawBegin);
    }
    window->installEventFilter(this);
    UpdateSceneRect();
}

// The pointer is stored without ownership and must stay valid while it is registered. Registering
// again for the same id replaces it, and null switches the reports off.
void PlayerEffectCoordinator::RegisterListener(const std::string& effectId,
                                               Converter::ISelectionFrameEventListener* listener)
{
    m_listeners[effectId] = listener;
}

// The scene uses the window's logical pixels with the origin at the top left, so mouse positions
// can go to the frame item without conversion.
void PlayerEffectCoordinator::UpdateSceneRect()
{
    if (m_window && m_scene)
        m_scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(m_window->size())));
}

// The rectangle comes in device pixels and is stored in logical ones, cut to whole numbers: at a
// ratio of 1.5, (0, 101, 1920, 1080) becomes (0, 67, 1280, 720). It is stored even without a
// presenter, so that a later SetCurrentEffect() can use it.
void PlayerEffectCoordinator::HandleImageSizeChange(QRect imageRect)
{
    const double d = m_window ? m_window->devicePixelRatio() : 1.0;
    m_workRect = QRect(int(imageRect.x() / d), int(imageRect.y() / d), int(imageRect.width() / d),
                       int(imageRect.height() / d));
    if (m_presenter) {
        UpdateSceneRect();
        UpdateWorkRect();
        emit RequestEffectSettings();
        UpdateOverlayImage();
    }
}

void PlayerEffectCoordinator::UpdateWorkRect()
{
    if (!m_presenter)
        return;
    // An empty rectangle is logged but still passed on; UpdateOverlayImage() is what refuses to
    // draw with it.
    if (m_workRect.isEmpty())
        LOG(WARNING) << "The picture's rectangle is empty";
    m_presenter->SetWorkRect(QRectF(m_workRect));
}

// Without a mode source the presenter keeps the mode it already has.
void PlayerEffectCoordinator::RefreshPlayerMode()
{
    if (m_presenter && m_playerModeSource)
        m_presenter->SetPlayerMode(m_playerModeSource());
}

std::shared_ptr<IEffectPresenter> PlayerEffectCoordinator::CreateEffectPresenter(const std::string& effectId)
{
    if (effectId.empty())
        throw std::invalid_argument("effectId is empty");
    if (!m_scene)
        throw std::logic_error("SetLinkToPlayer has not been called");
    const Factory factory = FactoryOf(effectId);
    return factory ? factory(m_scene.get(), this) : nullptr;
}

void PlayerEffectCoordinator::SetCurrentEffect(const std::string& effectId)
{
    UpdateSceneRect();
    // The old presenter goes before the new one is made, so two frames are never in the scene
    // together. If creation throws, there is no presenter left.
    m_presenter.reset();
    m_presenter = CreateEffectPresenter(effectId);
    // The mode must be current before the work rect is given, since the crop presenter ignores a
    // rect that arrives in player mode.
    RefreshPlayerMode();
    UpdateWorkRect();
    if (m_presenter) {
        m_editMode = true;
        m_removeOverlayOnDraw = false;
    } else {
        m_editMode = false;
        if (m_window)
            m_window->setCursor(Qt::ArrowCursor);
        m_removeOverlayOnDraw = true;
    }
    UpdateOverlayImage();
    emit RequestEffectSettings();
}

// The presenter is kept when editing is switched off, so switching it on again shows the same
// frame without a new SetCurrentEffect().
void PlayerEffectCoordinator::EnableEffectEditMode(bool on)
{
    m_editMode = on;
    if (!on) {
        if (m_window)
            m_window->setCursor(Qt::ArrowCursor);
        m_removeOverlayOnDraw = true;
        RemoveOverlayImage();
    } else {
        UpdateOverlayImage();
    }
}

// If a mode source is set, UpdateOverlayImage() reads the mode from it again, so the source has
// the last word over the value given here.
void PlayerEffectCoordinator::SetPlayerMode(bool playerMode)
{
    if (m_presenter)
        m_presenter->SetPlayerMode(playerMode);
    UpdateSceneRect();
    UpdateWorkRect();
    UpdateOverlayImage();
}

void PlayerEffectCoordinator::HandleImageDrawBegin()
{
    // Switching between the input and the expected output shows or hides the frame.
    const bool playerMode = m_playerModeSource && m_playerModeSource();
    if (m_presenter && playerMode != m_presenter->GetPlayerMode()) {
        // A presenter takes the picture's rectangle only in the view it shows in: give it again
        // and let the editor place its frame in it.
        RefreshPlayerMode();
        UpdateWorkRect();
        emit RequestEffectSettings();
        UpdateOverlayImage();
        return;
    }
    // exchange() reads and clears the flag in one step, so one request is served by one draw.
    if (!m_updateOverlayOnDraw.exchange(false))
        return;
    if (m_removeOverlayOnDraw.exchange(false))
        RemoveOverlayImage();
    else
        UpdateOverlayImage();
}

void PlayerEffectCoordinator::RemoveOverlayImage()
{
    // Dropping this reference also lets the picture's buffer count as free for the next drawing,
    // once no one else shares it.
    m_overlayImage = QImage();
    if (m_renderer)
        m_renderer->DisplayOverlayImage(nullptr, Player::IVideoRenderer::AlignPicture);
}

void PlayerEffectCoordinator::UpdateOverlayImage()
{
    RefreshPlayerMode();
    if (!m_presenter || !m_editMode || !m_presenter->IsActive() || m_workRect.isEmpty() || !m_scene) {
        RemoveOverlayImage();
        return;
    }
    // Only the part over the picture: the window lays the overlay over the picture's rectangle.
    const double d = m_window ? m_window->devicePixelRatio() : 1.0;
    // Back to device pixels, so that the overlay is as sharp as the picture: 1280x720 at a ratio
    // of 1.5 gives 1920x1080. Rounding keeps a product just below a whole number from losing a
    // pixel.
    const QSize size(int(std::lround(m_workRect.width() * d)), int(std::lround(m_workRect.height() * d)));
    // A picture the renderer has let go of is drawn again: a new one of the window's size each
    // time costs the GUI thread more in fresh memory than the drawing itself.
    QImage* picture = nullptr;
    for (QImage& spare : m_overlayPictures)
        if (spare.size() == size && spare.isDetached()) {
            picture = &spare;
            break;
        }
    if (!picture) {
        // With no free buffer of this size the slots are replaced in turn. The assignment drops
        // only this slot's reference; anyone still sharing the old pixels keeps them.
        picture = &m_overlayPictures[m_nextOverlayPicture];
        m_nextOverlayPicture = (m_nextOverlayPicture + 1) % m_overlayPictures.size();
        *picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    QImage& image = *picture;
    // A reused buffer still holds the previous overlay, and a new one has undefined content.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is shared below.
        QPainter painter(&image);
        m_scene->render(&painter, QRectF(image.rect()), QRectF(m_workRect));
    }
    // This copy shares the pixels, so the slot no longer counts as detached and the next redraw
    // does not paint over the picture last handed out.
    m_overlayImage = image;
    if (m_renderer)
        m_renderer->DisplayOverlayImage(Proc::DataVideoFF::FromImage(image),
                                        Player::IVideoRenderer::AlignPicture);
}

// Runs a change on the current presenter with m_applyingEditorChange set, then redraws once. A
// change meant for another effect is logged and dropped, as it may come from an editor that is no
// longer current.
void PlayerEffectCoordinator::ApplyEditorChange(const std::string& effectId,
                                                const std::function<void(IEffectPresenter&)>& change)
{
    if (!m_presenter)
        return;
    if (effectId != m_presenter->GetEffectId()) {
        LOG(WARNING) << "Presenter id not equal: " << effectId << " != " << m_presenter->GetEffectId();
        return;
    }
    RefreshPlayerMode();
    // What the editor asked for is placed on the player without being sent back to it.
    const bool nested = m_applyingEditorChange;
    m_applyingEditorChange = true;
    try {
        change(*m_presenter);
    } catch (...) {
        // If the flag stayed set after an exception, later drags by the user would be taken for
        // editor changes and never reported. The redraw is skipped in this case.
        m_applyingEditorChange = nested;
        throw;
    }
    m_applyingEditorChange = nested;
    UpdateSceneRect();
    UpdateOverlayImage();
}

void PlayerEffectCoordinator::OnEffectParameterChanged(std::string effectId, const Core::Property& parameters)
{
    // A watermark without a frame size leaves the place to the overlay (a newly chosen
    // picture): the editor learns where it was put.
    const Core::Property* width = parameters.GetChild(GUI_EFFECT_SELECTION_FRAME_WIDTH);
    const Core::Property* height = parameters.GetChild(GUI_EFFECT_SELECTION_FRAME_HEIGHT);
    const bool placedByOverlay = effectId == GUI_EFFECT_WATERMARK
        && (!width || !height || width->GetValueT<double>(0.0) <= 0 || height->GetValueT<double>(0.0) <= 0);
    // Cleared first so that only a frame reported during this very change can be sent back.
    m_placedFrame = QRectF();
    ApplyEditorChange(effectId, [&](IEffectPresenter& p) { p.ChangeParameters(parameters); });
    const QRectF placed = m_placedFrame;
    m_placedFrame = QRectF();
    // The presenter is checked again because the change may have led to another effect being
    // chosen. An empty frame means that nothing was placed, for example when the watermark path is
    // empty.
    if (!placedByOverlay || placed.isEmpty() || !m_presenter || m_presenter->GetEffectId() != effectId)
        return;
    const auto it = m_listeners.find(effectId);
    if (it != m_listeners.end() && it->second)
        it->second->SettingsChanged(
            CropFrameSettings(placed.x(), placed.y(), placed.width(), placed.height()));
}

// Presenters that do not override ChangeSettings() ignore the settings; for them this only redraws
// the overlay.
void PlayerEffectCoordinator::OnFrameChanged(std::string effectId, const SelectionFrameSettings& settings)
{
    ApplyEditorChange(effectId, [&](IEffectPresenter& p) { p.ChangeSettings(settings); });
}

void PlayerEffectCoordinator::OnNeedUpdate()
{
    UpdateOverlayImage();
}

// Outside an editor change the new frame comes from the overlay itself: it is redrawn and reported
// to the effect's listener. During one it is only remembered, for OnEffectParameterChanged() to
// pick up.
void PlayerEffectCoordinator::OnSelectionFrameGeometryChanged(const QRectF& frame)
{
    if (!m_presenter)
        return;
    // A change the editor asked for redraws once, when it is made; its place is kept.
    if (m_applyingEditorChange) {
        m_placedFrame = frame;
        return;
    }
    UpdateOverlayImage();
    const auto it = m_listeners.find(m_presenter->GetEffectId());
    if (it == m_listeners.end() || !it->second)
        return;
    CropFrameSettings settings(frame.x(), frame.y(), frame.width(), frame.height());
    it->second->SettingsChanged(settings);
}

void PlayerEffectCoordinator::OnCursorChanged(Qt::CursorShape shape)
{
    if (m_window)
        m_window->setCursor(QCursor(shape));
}

// Events are taken only while an active frame is being edited; otherwise they go on to the window
// untouched. Returning true stops an event there, so a press that misses the frame still reaches
// the player.
bool PlayerEffectCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || !m_presenter || !m_editMode || !m_presenter->IsActive())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && m_presenter->Item().MousePress(e->localPos())) {
            m_dragging = true;
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Moves are passed on without a drag too, so the item can react to hovering. The second
        // argument is true only if the drag began on the frame and the left button is still down.
        if (m_presenter->Item().MouseMove(e->localPos(), m_dragging && (e->buttons() & Qt::LeftButton)))
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            m_presenter->Item().MouseRelease();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Velmora
