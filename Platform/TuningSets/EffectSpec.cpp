/*
 * Translates an effect chain into VideoEffectSpec and AudioEffectSpec values for the media engine.
 * Each builder asks the chain for one settings class after another and copies what it finds, so
 * the order of effects in the chain has no influence on the fields written here. The kept ranges
 * come from CutOf followed by KeepIntervalsOf, and the other helpers convert stored type numbers
 * to engine enums. Nothing is kept between calls: the result depends on the chain and the optional
 * cut settings alone.
 */
#include "TuningSets/EffectSpec.h"

#include "TuningSets/EffectSettings.h"

namespace Velmora::Proc {

namespace {

// Returns a borrowed pointer in both cases. An explicit `cut` belongs to the caller and leaves
// `holder` untouched; one found in the chain is kept alive by `holder`, which must therefore
// outlive the use of the result.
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
    case SettingsEffectColorFilter::TYPE_VARDONI: return Media::ColorLook::Vintage;
    case SettingsEffectColorFilter::TYPE_WOOD: return Media::ColorLook::Sepia;
    // None also covers type numbers this switch does not know, so a new type has no visible effect
    // until it gets a case here.
    default: return Media::ColorLook::None;
    }
}

// Kept apart from ColorFilterLook because the two settings classes number their types separately;
// equal numbers need not mean equal looks.
Media::ColorLook RetroLook(int32_t type)
{
    switch (type) {
    case SettingsEffectRetroColors::TYPE_SEPIA: return Media::ColorLook::Sepia;
    case SettingsEffectRetroColors::TYPE_BLACK_WHITE: return Media::ColorLook::BlackWhite;
    case SettingsEffectRetroColors::TYPE_NEGATIVE: return Media::ColorLook::Negative;
    default: return Media::ColorLook::None;
    }
}

Media::ResizeMode ModeOf(int32_t mode)
{
    switch (mode) {
    case SettingsResizer::LETTERBOX: return Media::ResizeMode::Letterbox;
    case SettingsResizer::CROP_TO_FILL: return Media::ResizeMode::CropToFill;
    case SettingsResizer::KEEP_ASPECT: return Media::ResizeMode::KeepAspect;
    // A mode without a case of its own is treated as Stretch, so a new resizer mode needs a case
    // here to behave differently.
    default: return Media::ResizeMode::Stretch;
    }
}

} // namespace

// Callers tell three cases apart: an empty list for no cut, {0, 0} for a cut that leaves nothing,
// and otherwise the kept ranges in ascending order. Cutting 0 to 5 gives the single range {5,
// kEffectUnboundedEnd}.
std::vector<Media::KeepInterval> KeepIntervalsOf(const SettingsFilterCutController& cut)
{
    std::vector<Media::KeepInterval> keep;
    // This early return is needed because KeepIntervals would report the whole source as one
    // range, and the list would no longer be empty for an uncut item.
    if (!cut.IsEnabled())
        return keep;
    for (const SettingsFilterCutController::Interval& k : cut.KeepIntervals())
        keep.push_back({k.start, k.end >= AV_TIME_UNBOUNDED_END ? Media::kEffectUnboundedEnd : k.end});
    if (keep.empty())
        keep.push_back({0, 0});  // everything cut: the compiler refuses it
    return keep;
}

Media::VideoEffectSpec MakeVideoEffectSpec(const EffectSettingsChain& chain,
                                           const SettingsFilterCutController* cut)
{
    Media::VideoEffectSpec spec;
    // Lives to the end of the function, so settings taken from the chain cannot be destroyed while
    // KeepIntervalsOf reads them.
    std::shared_ptr<SettingsFilterCutController> holder;
    if (const SettingsFilterCutController* c = CutOf(chain, cut, holder))
        spec.keep = KeepIntervalsOf(*c);

    if (auto d = chain.Get<SettingsDeinterlace>())
        spec.deinterlace = d->deinterlace != 0;
    // The settings have no on/off value that is read here; finding them is enough to set
    // `enabled`.
    if (auto s = chain.Get<SettingsEffectStabilizer>()) {
        spec.stabilize.enabled = true;
        spec.stabilize.shakiness = s->shakiness;
        spec.stabilize.accuracy = s->accuracy;
        spec.stabilize.stepSize = s->stepSize;
        spec.stabilize.smoothing = s->smoothing;
        spec.stabilize.optZoom = s->optZoom;
        spec.stabilize.transformsPath = s->text;
    }
    if (auto c = chain.Get<SettingsEffectCrop>()) {
        spec.cropX = int(c->x);
        spec.cropY = int(c->y);
        spec.cropWidth = int(c->width);
        spec.cropHeight = int(c->height);
    }
    if (auto t = chain.Get<SettingsEffectTranspose>())
        spec.rotate = t->GetRotation();
    if (auto f = chain.Get<SettingsEffectFlip>()) {
        spec.flipHorizontal = f->horizontal;
        spec.flipVertical = f->vertical;
    }
    // The three automatic corrections are stored as numbers, and any nonzero value switches them
    // on. The four manual values are passed on unchanged beside them.
    if (auto m = chain.Get<SettingsEffectMagicEnhance>()) {
        spec.brightness = m->brightness;
        spec.contrast = m->contrast;
        spec.hue = m->hue;
        spec.saturation = m->saturation;
        spec.autoContrast = m->autoContrast != 0;
        spec.magicEnhance = m->magicEnhance != 0;
        spec.autoWhiteBalance = m->autoWhiteBalance != 0;
    }
    if (auto d = chain.Get<SettingsEffectDenoiseChromaLuma>())
        for (int i = 0; i < 4; ++i)
            spec.denoise[i] = d->strengths[size_t(i)];
    if (auto s = chain.Get<SettingsEffectSharpen>())
        spec.sharpen = s->GetLevel();
    if (auto f = chain.Get<SettingsEffectFishEye>())
        spec.fishEye = f->GetDeviation();
    if (auto c = chain.Get<SettingsEffectColorFilter>())
        spec.colorLook = ColorFilterLook(c->type);
    if (auto r = chain.Get<SettingsEffectRetroColors>())
        spec.retroLook = RetroLook(r->type);
    // The settings can be present but switched off, so `enabled` is read as well, and the
    // remaining values are copied in either case.
    if (auto v = chain.Get<SettingsEffectVignetteFilter>()) {
        spec.vignette = v->enabled != 0;
        spec.vignetteX = v->cx;
        spec.vignetteY = v->cy;
        spec.vignetteStrength = v->strength;
        spec.vignetteAlpha = v->color.a;
    }
    if (auto f = chain.Get<SettingsEffectFixVertVideo>()) {
        spec.fixVerticalWidth = int(f->width);
        spec.fixVerticalHeight = int(f->height);
    }
    if (auto r = chain.Get<SettingsResizer>()) {
        spec.outputWidth = r->fields[SettingsResizer::WIDTH];
        spec.outputHeight = r->fields[SettingsResizer::HEIGHT];
        spec.resizeMode = ModeOf(r->fields[SettingsResizer::MODE]);
    }
    // Drawer settings in the chain are the only source of subtitles here; without them the
    // subtitle fields keep their defaults.
    if (auto s = chain.Get<SettingsSubtitleDrawer>()) {
        spec.subtitles.path = s->renderer.subtitlePath;
        spec.subtitles.streamIndex = s->renderer.streamIndex;
        spec.subtitles.characterEncoding = s->renderer.encoding;
        spec.subtitles.horizontalAlign = s->horizontalAlign;
        spec.subtitles.verticalAlign = s->verticalAlign;
        spec.subtitles.verticalOffset = s->verticalOffset;
        spec.subtitles.timeShift = s->timeShift;
    }
    return spec;
}

Media::AudioEffectSpec MakeAudioEffectSpec(const EffectSettingsChain& chain,
                                           const SettingsFilterCutController* cut)
{
    Media::AudioEffectSpec spec;
    std::shared_ptr<SettingsFilterCutController> holder;
    if (const SettingsFilterCutController* c = CutOf(chain, cut, holder))
        spec.keep = KeepIntervalsOf(*c);
    if (auto v = chain.Get<SettingsFilterAudioVolume>()) {
        spec.volume = v->volume;
        spec.normalize = v->normalize;
    }
    // As with the stabilizer, presence in the chain enables the gate. To switch it off, the
    // settings have to be absent from the chain.
    if (auto g = chain.Get<SettingsAudioNoiseGate>()) {
        spec.noiseGate.enabled = true;
        spec.noiseGate.thresholdDb = g->threshold;
        spec.noiseGate.attack = g->attack;
        spec.noiseGate.release = g->release;
        spec.noiseGate.range = g->range;
    }
    return spec;
}

} // namespace Velmora::Proc
