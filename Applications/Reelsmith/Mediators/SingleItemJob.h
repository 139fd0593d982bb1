#pragma once
// Jobs that convert one list item on its own, outside the batch: a short preview clip of the
// expected output, or a trimmed or rotated copy saved without converting. A job says what to
// make and prepares a private copy of the item; the conversion mediator runs it.

#include "Applications/Reelsmith/Common/Progress.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/TranscoderJobType.h"
#include "TuningSets/AvTime.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Velmora::Converter {

// Effect ids of the editor tabs that ask for a save without converting.
using Velmora::GUI_EFFECT_NONE;
using Velmora::GUI_EFFECT_ROTATE;
using Velmora::GUI_EFFECT_TRIM;

class SingleItemJob : public QObject
{
    Q_OBJECT
    Q_PROPERTY(uint32_t itemUid READ GetItemUid WRITE SetItemUid NOTIFY ItemUidChanged)
    Q_PROPERTY(bool status READ GetStatus WRITE SetStatus NOTIFY StatusChanged)
    Q_PROPERTY(Velmora::Progress progress READ GetProgress WRITE SetProgress NOTIFY ProgressChanged)

public:
    SingleItemJob() = default;
    ~SingleItemJob() override = default;

    virtual SingleItemJobType Type() const = 0;
    // A private copy of `item` with the job's output path.
    virtual DataItemPtr PrepareItem(const DataItemPtr& item) = 0;

    // Thread-safe: the transcoder's callbacks set status and progress from its thread.
    uint32_t GetItemUid() const;
    void SetItemUid(uint32_t uid);
    bool GetStatus() const;
    void SetStatus(bool status);
    Progress GetProgress() const;
    void SetProgress(const Progress& progress);

signals:
    void ItemUidChanged(uint32_t itemUid);
    void EnabledChanged(bool enabled);
    void StatusChanged(bool status);
    void ProgressChanged(const Velmora::Progress& progress);
    void Requested();
    void Aborted();

protected:
    // Path of `name` in the folder of the item's output path.
    static std::string OutputBeside(const DataItem& item, const std::string& name);

private:
    mutable std::mutex m_mutex;
    uint32_t m_itemUid = 0;
    bool m_enabled = true;
    bool m_status = false;
    Progress m_progress{0, 0, -1};
};

class PreviewClipJob : public SingleItemJob
{
    Q_OBJECT

public:
    SingleItemJobType Type() const override { return SIJT_PREVIEW_CLIP; }
    DataItemPtr PrepareItem(const DataItemPtr& item) override;

    void SetClipDuration(long long duration) { m_clipDuration = duration; }
    avTime GetClipDuration() const { return m_clipDuration; }

private:
    avTime m_clipDuration = kDefaultPreviewClipDurationUs;
};

class LosslessSaveJob : public SingleItemJob
{
    Q_OBJECT

public:
    SingleItemJobType Type() const override;
    DataItemPtr PrepareItem(const DataItemPtr& item) override;

    const std::string& GetRequesterTab() const { return m_requesterTab; }
    void SetRequesterTab(const std::string& tab) { m_requesterTab = tab; }

    // Rotation of the transpose effect (0 to 3) to its metadata text.
    static const std::map<int, std::string>& RotationTable();

private:
    std::string m_requesterTab = GUI_EFFECT_NONE;
};

} // namespace Velmora::Converter
