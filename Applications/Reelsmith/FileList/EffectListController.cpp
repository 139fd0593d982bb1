/*
 * Sums up the effects applied to the current item as named groups, shows the names in a drop-down
 * and turns the removal of a name back into effect ids. ShowEffectsList matches the item's video
 * and audio settings chains against two rule tables and fills m_groups, which RemoveEffectGroup
 * later searches by the name the pop-up sends. An item must be set first, as both do nothing
 * without one. The controller changes no settings itself: it only emits signals with the ids to
 * remove.
 */
#include "Applications/Reelsmith/FileList/EffectListController.h"

#include "Applications/Reelsmith/FileList/EffectListWidget.h"
#include "Applications/Reelsmith/Widgets/DropDownButton.h"

#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/WatermarkMixer.h"
#include "TuningSets/EffectSettings.h"

#include <QWidget>

#include <vector>

namespace Velmora {

using namespace Proc;

namespace {

// One row of a table: when a chain holds settings with this class id and tag, the group gets this
// id. The fields point at strings defined elsewhere, so the strings must outlive the table and are
// read only at lookup.
struct GroupRule
{
    const std::string* classId;
    const std::string* tag;
    const std::string* group;
    const GUIEffectId* id;
};

const std::string kNoTag;

const std::vector<GroupRule>& VideoRules()
{
    // Several rows may share a group. The two mixer rows differ by tag and give one group up to
    // two ids, while denoise and enhance both add the same id, which the set keeps once.
    static const std::vector<GroupRule> rules{
        {&SettingsEffectStabilizer::CLASS_ID, &kNoTag, &NAME_EFFECT_STABILIZE, &GUI_EFFECT_STABILIZER},
        {&SettingsEffectDenoiseChromaLuma::CLASS_ID, &kNoTag, &NAME_EFFECT_ADJUST_VIDEO,
         &GUI_EFFECT_ADJUST_COLORS},
        {&SettingsEffectMagicEnhance::CLASS_ID, &kNoTag, &NAME_EFFECT_ADJUST_VIDEO,
         &GUI_EFFECT_ADJUST_COLORS},
        {&SettingsSubtitleMixer::CLASS_ID, &kNoTag, &NAME_EFFECT_SUBTITLES, &GUI_EFFECT_SUBTITLES},
        {&SettingsWatermarkMixer::CLASS_ID, &GUI_EFFECT_CAPTIONS, &NAME_EFFECT_WATERMARK,
         &GUI_EFFECT_CAPTIONS},
        {&SettingsWatermarkMixer::CLASS_ID, &GUI_EFFECT_WATERMARK, &NAME_EFFECT_WATERMARK,
         &GUI_EFFECT_WATERMARK},
        {&SettingsEffectCrop::CLASS_ID, &kNoTag, &NAME_EFFECT_CROP, &GUI_EFFECT_CROP},
        {&SettingsEffectTranspose::CLASS_ID, &kNoTag, &NAME_EFFECT_TRANSFORM, &GUI_EFFECT_ROTATE},
        {&SettingsEffectFlip::CLASS_ID, &kNoTag, &NAME_EFFECT_TRANSFORM, &GUI_EFFECT_ROTATE},
        {&SettingsEffectColorFilter::CLASS_ID, &kNoTag, &NAME_EFFECT_EFFECTS, &GUI_EFFECT_EFFECTS},
        {&SettingsEffectFishEye::CLASS_ID, &kNoTag, &NAME_EFFECT_EFFECTS, &GUI_EFFECT_EFFECTS},
        {&SettingsEffectFixVertVideo::CLASS_ID, &kNoTag, &NAME_EFFECT_EFFECTS, &GUI_EFFECT_EFFECTS},
        {&SettingsEffectSharpen::CLASS_ID, &kNoTag, &NAME_EFFECT_EFFECTS, &GUI_EFFECT_EFFECTS},
        {&SettingsEffectVignetteFilter::CLASS_ID, &kNoTag, &NAME_EFFECT_EFFECTS, &GUI_EFFECT_EFFECTS},
        {&SettingsEffectRetroColors::CLASS_ID, &kNoTag, &NAME_EFFECT_EFFECTS, &GUI_EFFECT_EFFECTS},
    };
    return rules;
}

const std::vector<GroupRule>& AudioRules()
{
    static const std::vector<GroupRule> rules{
        {&SettingsFilterAudioVolume::CLASS_ID, &kNoTag, &NAME_EFFECT_ADJUST_AUDIO, &GUI_EFFECT_ADJUST_AUDIO},
        {&SettingsAudioNoiseGate::CLASS_ID, &kNoTag, &NAME_EFFECT_ADJUST_AUDIO, &GUI_EFFECT_ADJUST_AUDIO},
    };
    return rules;
}

} // namespace

EffectListController::EffectListController()
    : m_popup(std::make_unique<EffectListWidget>())
{
    RegisterEffectMetaTypes();
    // Registered by name so that a set of ids can travel as an argument of queued signals.
    qRegisterMetaType<std::set<GUIEffectId>>("std::set<GUIEffectId>");
    connect(m_popup.get(), &EffectListWidget::RemoveEffectsGroupRequested, this,
            &EffectListController::RemoveEffectGroup);
}

EffectListController::~EffectListController() = default;

void EffectListController::SetCurrentItem(std::shared_ptr<DataItem> item)
{
    // The groups are not rebuilt here; that waits for the next ShowEffectsList.
    m_item = std::move(item);
}

void EffectListController::ShowEffectsList(QWidget* widget)
{
    if (!m_item)
        return;
    // Groups of an earlier showing must go first, or effects the item lacks would stay listed.
    m_groups.clear();
    const auto collect = [this](const EffectSettingsChain& chain, const std::vector<GroupRule>& rules) {
        // Presence in the chain is enough here; the rules don't ask whether the settings are
        // enabled.
        for (const GroupRule& rule : rules)
            if (chain.Find(*rule.classId, *rule.tag))
                m_groups[*rule.group].insert(*rule.id);
    };
    collect(m_item->GetVideoSettingsChain(), VideoRules());
    collect(m_item->GetAudioSettingsChain(), AudioRules());
    // The cut is read through ItemEffects instead of the rule tables, and it counts only while
    // enabled.
    const auto cut = ItemEffects::GetCut(*m_item);
    if (cut && cut->IsEnabled())
        m_groups[NAME_EFFECT_TRIM].insert(GUI_EFFECT_TRIM);

    QStringList names;
    for (const auto& group : m_groups)
        names << QString::fromStdString(group.first);
    names.sort();
    m_popup->ShowEffectsList(names);

    auto* button = qobject_cast<Converter::DropDownButton*>(widget);
    if (!button)
        return;
    if (names.isEmpty()) {
        // Nothing applied: no pop-up, the button comes back up.
        button->OnHideDropDown();
        return;
    }
    EffectListWidget* popup = m_popup.get();
    // Puts the pop-up's top left corner just right of the button. For a 100 pixel wide widget at
    // global (300, 200), the mapped point is (399, 200) and the pop-up goes to (401, 199).
    button->SetPositioner(
        [popup](QWidget* at) { popup->move(at->mapToGlobal(QPoint(at->width() - 1, 0)) + QPoint(2, -1)); });
    button->ShowDropDown(popup, false);
    // The handler has to disconnect itself, but its connection exists only after connect returns,
    // hence the shared holder. Without the disconnect, each showing would add another handler and
    // one close would call OnHideDropDown several times.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(popup, &EffectListWidget::Closed, button, [button, connection] {
        button->OnHideDropDown();
        QObject::disconnect(*connection);
    });
}

void EffectListController::RemoveEffectGroup(const QString& effectGroup)
{
    if (!m_item)
        return;
    const auto group = m_groups.find(effectGroup.toStdString());
    if (group == m_groups.end())
        return; // a row left from another item's showing
    // Removes the whole group at once: every id collected under that name goes out with the item's
    // uid.
    emit RemoveEffects(m_item->GetUid(), group->second);
    emit NeedToTrackRemoveEffect(group->first);
}

} // namespace Velmora
