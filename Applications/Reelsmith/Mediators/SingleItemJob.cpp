/*
 * Holds the observable state of a job on one item and prepares the private copy that the job
 * converts. Item uid, status and progress share one mutex, and each setter announces only a real
 * change, after the lock is released. Both PrepareItem methods clone the item, put a translated
 * word before its title and place the result through OutputBeside; a null item gives null. The
 * preview takes its extension from the preset, while the lossless save writes the user's rotation
 * into the preset.
 */
#include "SingleItemJob.h"

#include "TuningSets/EffectSettings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <filesystem>

namespace Velmora::Converter {

uint32_t SingleItemJob::GetItemUid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_itemUid;
}

void SingleItemJob::SetItemUid(uint32_t uid)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_itemUid == uid)
            return;
        m_itemUid = uid;
    }
    // Emitted after the lock is released: a directly connected slot runs inside this call, and if
    // it read the uid back it would deadlock on the non-recursive mutex. The other setters follow
    // the same order.
    emit ItemUidChanged(uid);
}

bool SingleItemJob::GetStatus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

void SingleItemJob::SetStatus(bool status)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_status == status)
            return;
        m_status = status;
    }
    emit StatusChanged(status);
}

Progress SingleItemJob::GetProgress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

void SingleItemJob::SetProgress(const Progress& progress)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_progress == progress)
            return;
        m_progress = progress;
    }
    emit ProgressChanged(progress);
}

std::string SingleItemJob::OutputBeside(const DataItem& item, const std::string& name)
{
    const std::filesystem::path output = std::filesystem::u8path(item.GetDestinationPath());
    std::filesystem::path folder = output.parent_path();
    // The output path has no folder when it is empty or a bare file name; the result then goes
    // beside the input file.
    if (folder.empty())
        folder = std::filesystem::u8path(item.GetInputPath()).parent_path();
    return (folder / std::filesystem::u8path(name)).u8string();
}

DataItemPtr PreviewClipJob::PrepareItem(const DataItemPtr& item)
{
    if (!item)
        return nullptr;
    // Later changes go to this clone, so the listed item keeps its own output path.
    DataItemPtr clone = item->Clone(true);
    // The clip length itself is applied by the transcoder (Start with the clip duration).
    const QString name = QStringLiteral("%1 %2").arg(
        QCoreApplication::translate("Velmora::Converter::PreviewClipJob", "Preview"),
        QString::fromStdString(clone->GetTitle()));
    std::filesystem::path path = std::filesystem::u8path(OutputBeside(*clone, name.toStdString()));
    const std::string extension = clone->GetTrimmedPreset().GetExtension();
    // With the extension mp4, "Preview movie.mkv" becomes "Preview movie.mp4"; without one in the
    // preset, the title's ending stays.
    if (!extension.empty())
        path.replace_extension(std::filesystem::u8path("." + extension));
    clone->SetDestinationPath(path.u8string(), clone->IsOutputPathSet());
    return clone;
}

SingleItemJobType LosslessSaveJob::Type() const
{
    if (m_requesterTab == GUI_EFFECT_TRIM)
        return SIJT_LOSSLESS_TRIM;
    if (m_requesterTab == GUI_EFFECT_ROTATE)
        return SIJT_LOSSLESS_ROTATE;
    return SIJT_NONE;
}

const std::map<int, std::string>& LosslessSaveJob::RotationTable()
{
    static const std::map<int, std::string> table{{0, "0"}, {1, "90"}, {2, "180"}, {3, "270"}};
    return table;
}

namespace {

// The clockwise quarter turns of the transpose setting in `chain`; 0 when it has none.
int ChainRotation(const Proc::EffectSettingsChain& chain)
{
    const auto transpose = chain.Get<Proc::SettingsEffectTranspose>();
    return transpose ? transpose->GetRotation() : 0;
}

} // namespace

DataItemPtr LosslessSaveJob::PrepareItem(const DataItemPtr& item)
{
    if (!item)
        return nullptr;
    DataItemPtr clone = item->Clone(true);

    // The rotation the user gave the item in its effects, written as clockwise degrees.
    int quarter = ChainRotation(clone->GetVideoSettingsChain());
    // The audio chain counts only when the video chain has no turn, so a video rotation wins over
    // an audio one.
    if (quarter == 0)
        quarter = ChainRotation(clone->GetAudioSettingsChain());
    const auto text = RotationTable().find(quarter);
    // A value of 3 finds "270" and sets 270 degrees. Zero or a value outside the table leaves the
    // preset's rotation as it was, and stoi sees nothing but the table's digits.
    if (quarter != 0 && text != RotationTable().end()) {
        TrimmedPreset preset = clone->GetTrimmedPreset();
        preset.SetRotation(std::stoi(text->second));
        clone->SetTrimmedPreset(preset);
    }

    const QString name = QStringLiteral("%1 %2").arg(
        QCoreApplication::translate("Velmora::Converter::LosslessSaveJob", "Single"),
        QString::fromStdString(clone->GetTitle()));
    std::filesystem::path path = std::filesystem::u8path(OutputBeside(*clone, name.toStdString()));
    // The name keeps the title's extension: the streams are copied, not converted.
    clone->SetDestinationPath(path.u8string(), clone->IsOutputPathSet());
    return clone;
}

} // namespace Velmora::Converter
