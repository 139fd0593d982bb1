/*
 * Works out, as a set of bits, what stands in the way of saving an item by copying its streams.
 * The container and codec bits are set first, because the effects bit at the end depends on them:
 * a cut or a rotation counts as an obstacle only where it cannot be kept.
 */
#include "TranscodeBase/LossyFlags.h"

#include "TuningSets/EffectSettings.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <QFileInfo>

#include <algorithm>

namespace Velmora {

namespace {

bool HasCut(const DataItem& item)
{
    if (item.IsTrimmed())
        return true;
    const auto cut = item.GetVideoSettingsChain().Get<Proc::SettingsFilterCutController>();
    return cut && cut->IsEnabled();
}

bool HasRotation(const Proc::EffectSettingsChain& chain)
{
    const auto transpose = chain.Get<Proc::SettingsEffectTranspose>();
    const auto flip = chain.Get<Proc::SettingsEffectFlip>();
    // A flip counts as a rotation here, though HasOtherEffects() already reports an active flip as
    // an obstacle in every container.
    return (transpose && transpose->GetRotation() != 0) || (flip && (flip->horizontal || flip->vertical));
}

// Effects other than the rotation, the flip and the cut.
bool HasOtherEffects(const DataItem& item)
{
    const auto keptByCopy = [](const std::string& classId) {
        return classId == Proc::SettingsEffectTranspose::CLASS_ID
            || classId == Proc::SettingsFilterCutController::CLASS_ID;
    };
    for (const auto& chain : {item.GetVideoSettingsChain(), item.GetAudioSettingsChain()}) {
        for (const auto& entry : chain.Entries()) {
            if (!entry.settings)
                continue;
            const std::string classId = entry.settings->GetClassId();
            if (keptByCopy(classId))
                continue;
            if (classId == Proc::SettingsEffectFlip::CLASS_ID) {
                // A flip cannot be written as a display matrix.
                const auto flip = chain.Get<Proc::SettingsEffectFlip>();
                // A flip with neither direction set changes nothing and is passed over.
                if (flip && (flip->horizontal || flip->vertical))
                    return true;
                continue;
            }
            return true;
        }
    }
    return false;
}

} // namespace

Proc::LossyFlags GetLossyFlags(const DataItem& item, const TrimmedPreset& preset)
{
    (void)preset; // the save keeps the source's own format
    Proc::LossyFlags flags = 0;
    const ModelStreamInfoList video = item.GetVideoStreamsInfo();
    const bool hasAudio = !item.GetAudioStreamsInfo().empty();
    if (item.IsDVD() || item.IsJoinedItem() || item.IsStillImage() || (video.empty() && !hasAudio))
        flags |= LOSSY_NOT_POSSIBLE;

    const QString suffix = QFileInfo(QString::fromStdString(item.GetInputPath())).suffix().toLower();
    // The file name's suffix decides, not the content; it was lowered above, so "MOV" matches too.
    const bool matrixContainer = suffix == "mp4" || suffix == "mov" || suffix == "m4v";
    if (video.empty() || !matrixContainer)
        flags |= LOSSY_ROTATION_NOT_KEPT;
    // all_of() is true for an empty list, so a sound-only file keeps its cut. With several video
    // streams, each must be H.264.
    const bool h264 =
        std::all_of(video.begin(), video.end(), [](const ModelStreamInfo& s) { return s.codecId == "h264"; });
    if (!h264)
        flags |= LOSSY_CUT_NOT_KEPT;

    const Proc::EffectSettingsChain videoChain = item.GetVideoSettingsChain();
    // An H.264 MKV whose only effect is a rotation by 90 degrees gives 16 | 2 = 18; the same
    // streams and effect in an MP4 give 0.
    if (HasOtherEffects(item) || (HasCut(item) && (flags & LOSSY_CUT_NOT_KEPT))
        || (HasRotation(videoChain) && (flags & LOSSY_ROTATION_NOT_KEPT)))
        flags |= LOSSY_EFFECTS_APPLIED;
    return flags;
}

} // namespace Velmora
