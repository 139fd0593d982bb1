#pragma once
// Overlay presenters: while an overlay effect (crop, captions, image watermark) is edited, its
// presenter owns the frame on the player's overlay layer and turns the editor's parameters into
// the frame's picture, text, transparency and place.
//
// The crop frame shows on the input picture (not in player mode); the captions and the image
// watermark show on the expected output (player mode), where the player leaves the edited one
// out of the picture so that the overlay stands for it.
//
// Errors (a picture that does not load, a transparency outside 0..255) are thrown as
// std::logic_error to the editor that sent the parameters; nothing is changed then.

#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameItem.h"
#include "Applications/Reelsmith/Effect/Overlay/SelectionFrameSettings.h"

#include "Velmora/Core/Interfaces/Property.h"

#include <QColor>
#include <QFont>

#include <memory>
#include <string>

class QGraphicsScene;

class IEffectPresenter
{
public:
    virtual ~IEffectPresenter() = default;
    virtual std::string GetEffectId() const = 0;
    virtual bool IsActive() const = 0;
    virtual void ChangeParameters(const Velmora::Core::Property& parameters) = 0;
    virtual void ChangeSettings(const SelectionFrameSettings&) {}
    virtual void SetWorkRect(const QRectF& rect) = 0;
    virtual QRectF GetWorkRect() const = 0;
    virtual void SetFrameRect(const QRectF& rect) = 0;
    virtual QRectF GetFrameRect() const = 0;
    virtual void SetPlayerMode(bool playerMode) = 0;
    virtual bool GetPlayerMode() const = 0;
    // The frame item, for the mouse and for tests.
    virtual Velmora::Gui::SelectionFrameItem& Item() = 0;
};

// Shared by the three presenters: the item on the scene, the work rect, the mode.
class EffectPresenter : public IEffectPresenter
{
public:
    EffectPresenter(QGraphicsScene* scene, Velmora::Gui::ISelectionFrameEventHandler* handler,
                    bool playerMode);
    ~EffectPresenter() override;
    void SetWorkRect(const QRectF& rect) override;
    QRectF GetWorkRect() const override { return m_workRect; }
    void SetFrameRect(const QRectF& rect) override;
    QRectF GetFrameRect() const override { return m_frameRect; }
    void SetPlayerMode(bool playerMode) override { m_playerMode = playerMode; }
    bool GetPlayerMode() const override { return m_playerMode; }
    Velmora::Gui::SelectionFrameItem& Item() override { return *m_item; }

protected:
    // Places the item's frame at the tree's four frame fractions, when all four are there.
    bool PlaceFrameFromParameters(const Velmora::Core::Property& parameters);

    QGraphicsScene* m_scene;
    std::unique_ptr<Velmora::Gui::SelectionFrameItem> m_item;
    QRectF m_workRect;
    QRectF m_frameRect;
    bool m_playerMode;
};

class CaptionsEffectPresenter : public EffectPresenter
{
public:
    CaptionsEffectPresenter(QGraphicsScene* scene, Velmora::Gui::ISelectionFrameEventHandler* handler);
    static std::shared_ptr<IEffectPresenter>
    CreatePresenter(QGraphicsScene* scene, Velmora::Gui::ISelectionFrameEventHandler* handler);
    std::string GetEffectId() const override;
    bool IsActive() const override;
    void ChangeParameters(const Velmora::Core::Property& parameters) override;

private:
    std::string m_text, m_font, m_fill, m_outline;
    int m_transparency = 255;
};

class ImageWatermarkEffectPresenter : public EffectPresenter
{
public:
    ImageWatermarkEffectPresenter(QGraphicsScene* scene, Velmora::Gui::ISelectionFrameEventHandler* handler);
    static std::shared_ptr<IEffectPresenter>
    CreatePresenter(QGraphicsScene* scene, Velmora::Gui::ISelectionFrameEventHandler* handler);
    std::string GetEffectId() const override;
    bool IsActive() const override;
    void ChangeParameters(const Velmora::Core::Property& parameters) override;

private:
    std::string m_path;
    bool m_keepAspect = true;
    int m_transparency = 255;
};

class CropEffectPresenter : public EffectPresenter
{
public:
    CropEffectPresenter(QGraphicsScene* scene, Velmora::Gui::ISelectionFrameEventHandler* handler);
    static std::shared_ptr<IEffectPresenter>
    CreatePresenter(QGraphicsScene* scene, Velmora::Gui::ISelectionFrameEventHandler* handler);
    std::string GetEffectId() const override;
    bool IsActive() const override { return !m_playerMode; }
    void ChangeParameters(const Velmora::Core::Property& parameters) override;
    void ChangeSettings(const SelectionFrameSettings& settings) override;
    void SetWorkRect(const QRectF& rect) override;

private:
    void TakeProportions(double aspectRatio, bool keep);
};

namespace Velmora {

// The default frame of a w x h picture: shrunk (never enlarged) to fit half the work rect with
// its proportions, centred in it.
QRectF CalculateFrameRect(int width, int height, const QRectF& work);

// An empty overlay parameter tree named `effectId`, ready for its children.
Core::Property OverlayTree(const std::string& effectId);

// A tree named `effectId` with the frame's fractions and the work rect's size and proportions.
Core::Property PropertyFromSelectionFrameParameters(const std::string& effectId, const QRectF& frame,
                                                    const QRectF& workRect);

namespace Util {
// Fonts and colours travel in the overlay trees as hex text of their QDataStream bytes.
std::string SerializeToString(const QFont& font);
std::string SerializeToString(const QColor& color);
// Throws std::invalid_argument for text that is not hex digits in pairs. Empty text: the default
// font, an invalid colour.
template <class T>
T DeserializeFromString(const std::string& text);
template <>
QFont DeserializeFromString<QFont>(const std::string& text);
template <>
QColor DeserializeFromString<QColor>(const std::string& text);
} // namespace Util

} // namespace Velmora
