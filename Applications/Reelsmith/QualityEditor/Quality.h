#pragma once
// What both output-quality editors share: the quality levels and their texts, the level of a
// VBR quality value, and the interfaces of an editor's controller and mediator. GUI thread only.

#include "SetupFacets/Enums.h"
#include "TranscodeBase/TrimmedPreset.h"

#include <QMetaType>
#include <QString>

#include <cstdint>

namespace Velmora::Converter {

// The translated text of a level (context "ItemQualityEditor"); empty for an unknown value.
QString GetQualityText(Quality quality);

// The level of a VBR quality value (lower is better): the nearest of 0 (High), 15 (Normal) and
// 31 (Low), the smaller anchor on a tie. 0..7 High, 8..23 Normal, 24 and above Low.
Quality GetVBRQualityLevel(uint32_t vbrQuality);

// The model side of a quality editor: works on a copy of an item's output settings and writes
// them into the item on Accept.
class IQualityController
{
public:
    virtual Quality GetQualityLevel() const = 0;
    virtual void Accept() = 0;
    virtual ~IQualityController() = default;
};

// Wires an editor's widget and controller to the main window; the factory keeps one of either
// kind through this interface.
class IQualityEditorMediator
{
public:
    virtual ~IQualityEditorMediator() = default;
};

// Value types of the editors' signals.
using Bitrate = uint64_t;    // bit/s
using ioSize = uint64_t;     // bytes
using VBRQuality = uint32_t; // 0 (best) .. 31

// Registers the editors' signal argument types under the names their signals spell, for
// queued connections and signal spies. Idempotent.
void RegisterQualityMetaTypes();

} // namespace Velmora::Converter

Q_DECLARE_METATYPE(Velmora::Converter::BitrateType)
Q_DECLARE_METATYPE(Velmora::Converter::Quality)
Q_DECLARE_METATYPE(Velmora::TrimmedPreset)
