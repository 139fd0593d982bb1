/*
 * Reads an item's settings chain and fills a flat description of its video or audio effects. Both
 * builders start from a default description and overwrite only the fields whose settings class the
 * chain holds, so an absent effect keeps the defaults of the Media type. The cut comes first:
 * CutOf picks the cut settings and KeepIntervalsOf turns them into kept ranges, by the same rules
 * for both stream kinds. Small mapping functions translate stored integer types into Media enums,
 * each with a fallback for values it does not list.
 */
#include "TuningSets/EffectSetup.h"

#include "TuningSets/EffectSettings.h"

namespace Velmora::Proc {

namespace {

// The caller's cut settings win over those in the chain. When the chain supplies them, `holder`
// shares their ownership, so the returned pointer stays valid while the caller keeps `holder`.
// Null means that neither source has any.
const SettingsFilterCutController* CutOf(const EffectSettingsChain& chain,
                                         const SettingsFilterCutController* cut,
                                         std::shared_ptr<SettingsFilterCutController>& holder)
{
    if (cut)
        return cut;
    holder = chain.Get<SettingsFilterCutController>();
    return holder.get();
}

Media::ColorLook ColorFilterLook(int32_t type)
{
    switch (type) {
    case SettingsEffectColorFilter::TYPE_VARDONI:
        return Media::ColorLook::Vintage;
    case SettingsEffectColorFilter::TYPE_WOOD:
        return Media::ColorLook::Sepia;
    // A stored value outside the listed types ends up here, so it drops the look instead of
    // failing.
    default:
        return Media::ColorLook::None;
    }
}

// TYPE_SEPIA gives the same look as TYPE_WOOD above, but the result goes to the separate retroLook
// field, so neither setting overwrites the other.
Media::ColorLook RetroLook(int32_t type)
{
    switch (type) {
    case SettingsEffectRetroColors::TYPE_SEPIA:
        return Media::ColorLook::Sepia;
    case SettingsEffectRetroColors::TYPE_BLACK_WHITE:
        return Media::ColorLook::BlackWhite;
    case SettingsEffectRetroColors::TYPE_NEGATIVE:
        return Media::ColorLook::Negative;
    default:
        return Media::ColorLook::None;
    }
}

Media::ResizeMode ModeOf(int32_t mode)
{
    switch (mode) {
    case SettingsResizer::LETTERBOX:
        return Media::ResizeMode::Letterbox;
    case SettingsResizer::CROP_TO_FILL:
        return Media::ResizeMode::CropToFill;
    case SettingsResizer::KEEP_ASPECT:
        return Media::ResizeMode::KeepAspect;
    // Stretch is the fallback for every mode not listed above, unknown stored values included.
    default:
        return Media::ResizeMode::Stretch;
    }
}

} // namespace

// An empty result means that nothing is cut, so a cut that leaves nothing must look different: it
// gives the single zero-length range {0, 0}. With 10 to 20 cut, the result is {0, 10} and {20,
// kEffectUnboundedEnd}.
std::vector<Media::KeepInterval> KeepIntervalsOf(const SettingsFilterCutController& cut)
{
    std::vector<Media::KeepInterval> keep;
    if (!cut.IsEnabled())
        return keep;
    // Settings and engine each have their own constant for an open end, so that end is translated
    // here; finite ends pass through unchanged.
    for (const SettingsFilterCutController::Interval& k : cut.KeepIntervals())
        keep.push_back({k.start, k.end >= AV_TIME_UNBOUNDED_END ? Media::kEffectUnboundedEnd : k.end});
    if (keep.empty())
        keep.push_back({0, 0}); // everything cut: the compiler refuses it
    return keep;
}

Media::VideoEffectSetup MakeVideoEffectSetup(const EffectSettingsChain& chain,
                                             const SettingsFilterCutController* cut)
{
    Media::VideoEffectSetup setup;
    std::shared_ptr<SettingsFilterCutController> holder;
    if (const SettingsFilterCutController* c = CutOf(chain, cut, holder))
        setup.keep = KeepIntervalsOf(*c);

    if (auto d = chain.Get<SettingsDeinterlace>())
        setup.deinterlace = d->deinterlace != 0;
    // Being in the chain is what turns stabilizing on, as no on/off field is read. Deinterlacing
    // above differs: its settings can be present with 0 and leave it off.
    if (auto s = chain.Get<SettingsEffectStabilizer>()) {
        setup.stabilize.enabled = true;
        setup.stabilize.shakiness = s->shakiness;
        setup.stabilize.accuracy = s->accuracy;
        setup.stabilize.stepSize = s->stepSize;
        setup.stabilize.smoothing = s->smoothing;
        setup.stabilize.optZoom = s->optZoom;
        setup.stabilize.transformsPath = s->text;
    }
    if (auto c = chain.Get<SettingsEffectCrop>()) {
        setup.cropX = int(c->x);
        setup.cropY = int(c->y);
        setup.cropWidth = int(c->width);
        setup.cropHeight = int(c->height);
    }
    if (auto t = chain.Get<SettingsEffectTranspose>())
        setup.rotate = t->GetRotation();
    if (auto f = chain.Get<SettingsEffectFlip>()) {
        setup.flipHorizontal = f->horizontal;
        setup.flipVertical = f->vertical;
    }
    if (auto m = chain.Get<SettingsEffectMagicEnhance>()) {
        setup.brightness = m->brightness;
        setup.contrast = m->contrast;
        setup.hue = m->hue;
        setup.saturation = m->saturation;
        setup.autoContrast = m->autoContrast != 0;
        setup.magicEnhance = m->magicEnhance != 0;
        setup.autoWhiteBalance = m->autoWhiteBalance != 0;
    }
    if (auto d = chain.Get<SettingsEffectDenoiseChromaLuma>())
        for (int i = 0; i < 4; ++i)
            setup.denoise[i] = d->strengths[size_t(i)];
    if (auto s = chain.Get<SettingsEffectSharpen>())
        setup.sharpen = s->GetLevel();
    if (auto f = chain.Get<SettingsEffectFishEye>())
        setup.fishEye = f->GetDeviation();
    if (auto c = chain.Get<SettingsEffectColorFilter>())
        setup.colorLook = ColorFilterLook(c->type);
    if (auto r = chain.Get<SettingsEffectRetroColors>())
        setup.retroLook = RetroLook(r->type);
    // Position, strength and alpha are filled in even when `enabled` is 0, so setup.vignette alone
    // tells whether the vignette is on. Of the color only the alpha is passed on.
    if (auto v = chain.Get<SettingsEffectVignetteFilter>()) {
        setup.vignette = v->enabled != 0;
        setup.vignetteX = v->cx;
        setup.vignetteY = v->cy;
        setup.vignetteStrength = v->strength;
        setup.vignetteAlpha = v->color.a;
    }
    if (auto f = chain.Get<SettingsEffectFixVertVideo>()) {
        setup.fixVerticalWidth = int(f->width);
        setup.fixVerticalHeight = int(f->height);
    }
    if (auto r = chain.Get<SettingsResizer>()) {
        setup.outputWidth = r->fields[SettingsResizer::WIDTH];
        setup.outputHeight = r->fields[SettingsResizer::HEIGHT];
        setup.resizeMode = ModeOf(r->fields[SettingsResizer::MODE]);
    }
    // A burnt mixer takes precedence: a new drawer built from the mixer's own replaces the one
    // from the chain. A mixer that is not burnt leaves the chain's drawer in use, and with neither
    // the subtitle fields keep their defaults.
    std::shared_ptr<SettingsSubtitleDrawer> drawer = chain.Get<SettingsSubtitleDrawer>();
    if (auto m = chain.Get<SettingsSubtitleMixer>(); m && m->IsBurnt())
        drawer = std::make_shared<SettingsSubtitleDrawer>(m->drawer);
    if (const SettingsSubtitleDrawer* s = drawer.get()) {
        setup.subtitles.path = s->renderer.subtitlePath;
        setup.subtitles.streamIndex = s->renderer.streamIndex;
        setup.subtitles.characterEncoding = s->renderer.encoding;
        setup.subtitles.horizontalAlign = s->horizontalAlign;
        setup.subtitles.verticalAlign = s->verticalAlign;
        setup.subtitles.verticalOffset = s->verticalOffset;
        setup.subtitles.timeShift = s->timeShift;
    }
    return setup;
}

Media::AudioEffectSetup MakeAudioEffectSetup(const EffectSettingsChain& chain,
                                             const SettingsFilterCutController* cut)
{
    Media::AudioEffectSetup setup;
    std::shared_ptr<SettingsFilterCutController> holder;
    // Video and audio keep the same ranges only if both builders get the same `cut`, or null with
    // the same cut settings in their chains.
    if (const SettingsFilterCutController* c = CutOf(chain, cut, holder))
        setup.keep = KeepIntervalsOf(*c);
    if (auto v = chain.Get<SettingsFilterAudioVolume>()) {
        setup.volume = v->volume;
        setup.normalize = v->normalize;
    }
    if (auto g = chain.Get<SettingsAudioNoiseGate>()) {
        setup.noiseGate.enabled = true;
        setup.noiseGate.thresholdDb = g->threshold;
        setup.noiseGate.attack = g->attack;
        setup.noiseGate.release = g->release;
        setup.noiseGate.range = g->range;
    }
    return setup;
}

} // namespace Velmora::Proc
