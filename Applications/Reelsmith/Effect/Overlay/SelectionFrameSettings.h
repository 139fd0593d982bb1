#pragma once
// What travels between the player's overlay and the editors of the frame effects (crop,
// captions, image watermark): a frame as fractions of the picture (the work rect), and the
// two interfaces of the exchange.

#include "Velmora/Core/Interfaces/Property.h"

#include <string>

// A frame as fractions of the work rect: x = (sceneX - work.x) / work.width, and so on.
class SelectionFrameSettings
{
public:
    SelectionFrameSettings() = default;
    SelectionFrameSettings(double x, double y, double width, double height)
        : x(x)
        , y(y)
        , width(width)
        , height(height)
    {
    }
    virtual ~SelectionFrameSettings() = default;
    double x = 0, y = 0, width = 0, height = 0;
};

// The crop frame adds whether its proportions are locked and to what (width over height).
class CropFrameSettings : public SelectionFrameSettings
{
public:
    using SelectionFrameSettings::SelectionFrameSettings;
    bool keepAspectRatio = false;
    double aspectRatio = 1.0;
};

namespace Velmora {

// Where the overlay editors send what the overlay shows: a parameter tree keyed by the overlay
// keys (GUIEffectIds.h), or a crop frame. Errors of the overlay (an unreadable picture, a bad
// value) come back as exceptions to the editor that called.
class IEffectParameterChangeHandler
{
public:
    virtual ~IEffectParameterChangeHandler() = default;
    virtual void OnEffectParameterChanged(std::string effectId, const Core::Property& parameters) = 0;
    virtual void OnFrameChanged(std::string effectId, const SelectionFrameSettings& settings) = 0;
};

namespace Converter {

// An editor that follows its frame when the user drags it on the player.
class ISelectionFrameEventListener
{
public:
    virtual ~ISelectionFrameEventListener() = default;
    virtual void SettingsChanged(const SelectionFrameSettings& settings) = 0;
};

} // namespace Converter
} // namespace Velmora
