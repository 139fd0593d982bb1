/*
 * Connects the effects gallery's signals to the video settings chain of the current item. A tile
 * switch runs through SetEffectState, which edits the chain by way of UpdateEffect and then
 * records the id in m_current; CommitEffects copies that set to m_committed, and a difference
 * between the two means uncommitted effects. MarkAppliedEffects works the other way and sets the
 * tiles from the chain. SetCurrentItem swaps only the item pointer and leaves both sets and the
 * tiles as they are.
 */
#include "Applications/Reelsmith/Effect/OGLEffectsController.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EffectsSettingsWidget.h"

#include "LoomToolbox/AlertBox.h"
#include "ProgramShell/Application.h"
#include "ProgramShell/ILinksManager.h"
#include "TuningSets/EffectSettings.h"

#include <QCoreApplication>

#include <glog/logging.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace Velmora::Converter {

using namespace Proc;

namespace {

// The links manager's key of the more-effects page.
constexpr int kMoreEffectsLink = 74;

// Adds the lowest bit: 1079 becomes 1080, while 1080 stays. Callers pass at most the largest int,
// so the result fits 32 bits.
uint32_t RoundUpEven(uint64_t value)
{
    return uint32_t(value + (value & 1));
}

} // namespace

FrameInfo GetFixVertEffectOutputFrameInfo(const std::shared_ptr<DataItem>& item)
{
    // A null item is treated like one without video streams and ends in the same exception.
    const ModelStreamInfoList streams = item ? item->GetVideoStreamsInfo() : ModelStreamInfoList();
    if (streams.empty())
        throw std::logic_error("No video streams info");
    // With several video streams the last one decides. A stream of 1079x1919 with rotation 90
    // gives 1080x1920 after rounding and 1920x1080 after the swap; negative sizes count as 0.
    const ModelStreamInfo& last = streams.back();
    FrameInfo frame;
    frame.width = RoundUpEven(uint32_t(std::max(0, last.width)));
    frame.height = RoundUpEven(uint32_t(std::max(0, last.height)));
    // A quarter turn in the file's own display matrix shows the picture the other way round.
    if (last.rotation == 90 || last.rotation == 270)
        std::swap(frame.width, frame.height);
    return frame;
}

// The gallery must not be null. It serves as the context object of the connections because this
// class is no QObject, so they end with the gallery and not with the controller: the controller
// has to outlive any signal the gallery may still emit. The direct connections make the item's
// settings change before the gallery's emit returns.
OGLEffectsController::OGLEffectsController(EffectsSettingsWidget* gallery)
    : m_gallery(gallery)
    , m_classIds{SettingsEffectColorFilter::CLASS_ID,    SettingsEffectFishEye::CLASS_ID,
                 SettingsEffectFixVertVideo::CLASS_ID,   SettingsEffectSharpen::CLASS_ID,
                 SettingsEffectVignetteFilter::CLASS_ID, SettingsEffectRetroColors::CLASS_ID}
{
    QObject::connect(
        gallery, &EffectsSettingsWidget::EffectStateChanged, gallery,
        [this](bool state, const std::string& id) {
            // Exceptions must not pass through Qt's signal delivery, so they stop here.
            // GetFixVertEffectOutputFrameInfo throws when there is no video.
            try {
                SetEffectState(state, id);
            } catch (const std::exception& e) {
                // The tile goes back to what the item holds; the user is told why.
                LOG(ERROR) << "The effect " << id << " could not be switched: " << e.what();
                m_gallery->SetEffectChecked(id, !state);
                Util::AlertBox::Exec(
                    Util::AlertBox::Error,
                    QCoreApplication::translate("Velmora::Converter::EffectsSettingsWidget", "Effects"),
                    QCoreApplication::translate("Velmora::Converter::EffectsSettingsWidget",
                                                "The effect cannot be used with this file."),
                    QMessageBox::Ok, m_gallery);
            }
        },
        Qt::DirectConnection);
    QObject::connect(
        gallery, &AbstractItemEditor::ChangeAppliedState, gallery,
        [this](bool state) {
            // Only a true state commits; false leaves both sets alone.
            if (state)
                CommitEffects();
        },
        Qt::DirectConnection);
    QObject::connect(
        gallery, &EffectsSettingsWidget::ResetAllEffects, gallery, [this] { ResetAllEffects(); },
        Qt::DirectConnection);
    QObject::connect(
        gallery, &EffectsSettingsWidget::RequestEffectsUpdate, gallery, [this] { MarkAppliedEffects(); },
        Qt::DirectConnection);
    QObject::connect(
        gallery, &EffectsSettingsWidget::MoreEffectsClicked, gallery,
        [] {
            if (auto* app = App::Application::Instance())
                if (const auto links = app->GetLinksManager())
                    links->OpenUrl(kMoreEffectsLink);
        },
        Qt::DirectConnection);
}

// Puts a newly made settings object of class T into the item's chain, or removes that class. The
// object is made and configured before the edit begins, so an exception from configure leaves the
// chain as it was. Without an item nothing happens and configure is not called.
template <class T>
void OGLEffectsController::UpdateEffect(bool state, const std::function<void(std::shared_ptr<T>&)>& configure)
{
    if (!m_item)
        return;
    std::shared_ptr<T> fresh;
    if (state) {
        fresh = std::make_shared<T>();
        configure(fresh);
    }
    m_item->EditVideoSettings([&](EffectSettingsChain& chain) {
        if (state)
            chain.Set(fresh);
        else
            chain.Remove(T::CLASS_ID);
    });
}

void OGLEffectsController::SetEffectState(bool state, const std::string& id)
{
    // For effects that share one settings class and so cannot be on together. With VARDONI on,
    // switching WOOD on unchecks the VARDONI tile and erases its id, then stores a filter of
    // TYPE_WOOD, leaving m_current as {WOOD}.
    const auto exclude = [this](const std::string& other) {
        if (m_current.count(other)) {
            m_gallery->SetEffectChecked(other, false);
            m_current.erase(other);
        }
    };
    if (id == GUI_EFFECT_FIX_VERT_VIDEO) {
        // Runs before the chain, the sets or the tile are touched, so when it throws only the tile
        // the user clicked has to be put back.
        const FrameInfo frame = GetFixVertEffectOutputFrameInfo(m_item);
        UpdateEffect<SettingsEffectFixVertVideo>(state, [&](auto& s) {
            s->width = frame.width;
            s->height = frame.height;
            s->sarNum = 1;
            s->sarDen = 1;
        });
    } else if (id == GUI_EFFECT_FISH_EYE) {
        UpdateEffect<SettingsEffectFishEye>(state, [](auto& s) { s->SetDeviation(-0.04); });
    } else if (id == GUI_EFFECT_VARDONI) {
        exclude(GUI_EFFECT_WOOD);
        UpdateEffect<SettingsEffectColorFilter>(
            state, [](auto& s) { s->type = SettingsEffectColorFilter::TYPE_VARDONI; });
    } else if (id == GUI_EFFECT_WOOD) {
        exclude(GUI_EFFECT_VARDONI);
        UpdateEffect<SettingsEffectColorFilter>(
            state, [](auto& s) { s->type = SettingsEffectColorFilter::TYPE_WOOD; });
    } else if (id == GUI_EFFECT_VIGNETTE) {
        UpdateEffect<SettingsEffectVignetteFilter>(state, [](auto& s) {
            s->shape = 0;
            s->enabled = 1;
            s->inverted = 0;
            s->color = Color{0, 0, 0, 200};
            s->SetParams(0.5, 0.5, 0.35, 0.5);
        });
    } else if (id == GUI_EFFECT_WHITE_BLACK) {
        UpdateEffect<SettingsEffectRetroColors>(
            state, [](auto& s) { s->type = SettingsEffectRetroColors::TYPE_BLACK_WHITE; });
    } else if (id == GUI_EFFECT_SHARPEN_HIGH) {
        UpdateEffect<SettingsEffectSharpen>(state, [](auto& s) { s->SetLevel(0.8); });
    }
    if (state)
        m_current.insert(id);
    else
        m_current.erase(id);
    m_gallery->SetEffectChecked(id, state);
    // Worked out from the sets each time, so undoing a switch clears the mark: with fish eye
    // committed, switching it off gives {} against {FISH_EYE} and sets the mark, and switching it
    // on again clears it.
    m_gallery->SetUncommittedEffects(HasUncommitedEffects());
}

// The item is not edited here, because each switch has already changed its chain. Committing only
// moves the baseline for later comparisons.
void OGLEffectsController::CommitEffects()
{
    m_committed = m_current;
    m_gallery->SetUncommittedEffects(false);
}

bool OGLEffectsController::HasUncommitedEffects() const
{
    return m_current != m_committed;
}

void OGLEffectsController::ResetAllEffects()
{
    // Only the chain edit needs an item; the sets are emptied either way. All classes go in a
    // single edit, and removing the colour filter class covers both VARDONI and WOOD. The tiles
    // are not changed here.
    if (m_item) {
        m_item->EditVideoSettings([this](EffectSettingsChain& chain) {
            for (const std::string& classId : m_classIds)
                chain.Remove(classId);
        });
    }
    m_current.clear();
    m_committed.clear();
}

void OGLEffectsController::MarkAppliedEffects()
{
    if (!m_item)
        return;
    // The colour filter class is left out because it stands for two tiles, and its type has to be
    // read to tell them apart.
    static const std::map<std::string, std::string> pairEffectIdAndEffectName{
        {SettingsEffectFishEye::CLASS_ID, GUI_EFFECT_FISH_EYE},
        {SettingsEffectFixVertVideo::CLASS_ID, GUI_EFFECT_FIX_VERT_VIDEO},
        {SettingsEffectSharpen::CLASS_ID, GUI_EFFECT_SHARPEN_HIGH},
        {SettingsEffectRetroColors::CLASS_ID, GUI_EFFECT_WHITE_BLACK},
        {SettingsEffectVignetteFilter::CLASS_ID, GUI_EFFECT_VIGNETTE},
    };
    const EffectSettingsChain chain = m_item->GetVideoSettingsChain();
    // Tiles are unchecked as well as checked, so marks left from an earlier item do not remain.
    for (const auto& [classId, effectId] : pairEffectIdAndEffectName)
        m_gallery->SetEffectChecked(effectId, chain.Find(classId) != nullptr);
    // Without a filter both tiles are off; a filter of any type other than TYPE_VARDONI marks
    // WOOD.
    const auto filter = chain.Get<SettingsEffectColorFilter>();
    const bool vardoni = filter && filter->type == SettingsEffectColorFilter::TYPE_VARDONI;
    m_gallery->SetEffectChecked(GUI_EFFECT_VARDONI, vardoni);
    m_gallery->SetEffectChecked(GUI_EFFECT_WOOD, filter && !vardoni);
    // The tiles follow the chain, but this mark still compares the two sets, which this method
    // does not change.
    m_gallery->SetUncommittedEffects(HasUncommitedEffects());
}

} // namespace Velmora::Converter
