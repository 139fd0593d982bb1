/*
 * Turns quality levels into translated texts and VBR values into levels, and registers the
 * editors' signal types with Qt. The two conversions keep no state; the registration runs on the
 * first call and later calls do nothing.
 */
#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include "TuningSets/AvTime.h"

#include <QCoreApplication>
#include <QMetaType>

namespace Velmora::Converter {

QString GetQualityText(Quality quality)
{
    // Each text is a literal inside its own translate call, so Qt's translation tools can collect
    // it.
    switch (quality) {
    case Undefined:
        return QCoreApplication::translate("ItemQualityEditor", "Undefined");
    case Original:
        return QCoreApplication::translate("ItemQualityEditor", "Original");
    case Low:
        return QCoreApplication::translate("ItemQualityEditor", "Low");
    case Normal:
        return QCoreApplication::translate("ItemQualityEditor", "Normal");
    case Good:
        return QCoreApplication::translate("ItemQualityEditor", "Good");
    case High:
        return QCoreApplication::translate("ItemQualityEditor", "High");
    case Best:
        return QCoreApplication::translate("ItemQualityEditor", "Best");
    }
    return QString();
}

Quality GetVBRQualityLevel(uint32_t vbrQuality)
{
    struct Anchor
    {
        uint32_t value;
        Quality level;
    };
    // Only these three levels can result. The ascending order matters for ties: 23 is 8 away from
    // both 15 and 31 and stays Normal, while 24 is 9 and 7 away and becomes Low.
    static constexpr Anchor kAnchors[] = {{0, High}, {15, Normal}, {31, Low}};
    const auto distance = [vbrQuality](uint32_t anchor) {
        // Subtracts the smaller from the larger, since 7 - 15 would wrap around in unsigned
        // arithmetic.
        return vbrQuality > anchor ? vbrQuality - anchor : anchor - vbrQuality;
    };
    Anchor best = kAnchors[0];
    for (const Anchor& a : kAnchors)
        if (distance(a.value) < distance(best.value))
            best = a; // strictly nearer: on a tie the smaller anchor stays
    return best.level;
}

void RegisterQualityMetaTypes()
{
    // Once: a controller is made for every row's quality, and registering a name again takes
    // the write lock of Qt's type registry, which other threads read.
    static const bool registered = [] {
        qRegisterMetaType<BitrateType>("Velmora::Converter::BitrateType");
        qRegisterMetaType<Quality>("Velmora::Converter::Quality");
        // Bitrate and ioSize are the same C++ type, yet each needs its own registration because Qt
        // looks up queued arguments by the name written in the signal.
        qRegisterMetaType<Bitrate>("Velmora::Converter::Bitrate");
        qRegisterMetaType<ioSize>("Velmora::Converter::ioSize");
        qRegisterMetaType<VBRQuality>("Velmora::Converter::VBRQuality");
        qRegisterMetaType<avTime>("Velmora::avTime");
        qRegisterMetaType<TrimmedPreset>("Velmora::TrimmedPreset");
        return true;
    }();
    (void)registered;
}

} // namespace Velmora::Converter
