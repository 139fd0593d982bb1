/*
 * Translates editor ids into page names through a fixed table, and registers the types carried by
 * effect signals with Qt's meta-type system.
 */
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Common/MediaFileModelRoles.h"

#include <QCoreApplication>
#include <QMetaType>

#include <cstdint>
#include <vector>

namespace Velmora {

QString GetTranslatedEffectName(const std::string& id)
{
    // QT_TRANSLATE_NOOP only marks the texts for extraction. The table keeps the untranslated
    // literals and the lookup translates on each call, so a change of language takes effect
    // although the table is static.
    static const struct
    {
        const GUIEffectId& id;
        const char* name;
    } names[] = {
        {GUI_EFFECT_STABILIZER, QT_TRANSLATE_NOOP("EffectName", "Stabilize video")},
        {GUI_EFFECT_WATERMARK, QT_TRANSLATE_NOOP("EffectName", "Watermark")},
        {GUI_EFFECT_CAPTIONS, QT_TRANSLATE_NOOP("EffectName", "Watermark")},
        {GUI_EFFECT_ADJUST_COLORS, QT_TRANSLATE_NOOP("EffectName", "Adjust video")},
        {GUI_EFFECT_ADJUST_AUDIO, QT_TRANSLATE_NOOP("EffectName", "Adjust audio")},
        {GUI_EFFECT_CROP, QT_TRANSLATE_NOOP("EffectName", "Crop")},
        {GUI_EFFECT_SUBTITLES, QT_TRANSLATE_NOOP("EffectName", "Subtitles")},
        {GUI_EFFECT_EFFECTS, QT_TRANSLATE_NOOP("EffectName", "Effects")},
        {GUI_EFFECT_ROTATE, QT_TRANSLATE_NOOP("EffectName", "Rotate")},
        {GUI_EFFECT_TRIM, QT_TRANSLATE_NOOP("EffectName", "Trim")},
    };
    for (const auto& entry : names)
        if (entry.id == id)
            return QCoreApplication::translate("EffectName", entry.name);
    return QString();
}

} // namespace Velmora

void Velmora::RegisterEffectMetaTypes()
{
    // Qt looks argument types up by the spelling used in a signal's signature, so an alias needs
    // its own registration: std::string is entered under three names and uint32_t under two.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::string>("GUIEffectId");
    qRegisterMetaType<std::string>("Velmora::GUIEffectId");
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uint32_t>("Velmora::Proc::LossyFlags");
}
