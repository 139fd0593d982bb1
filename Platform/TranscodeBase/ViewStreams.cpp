/*
 * Describes the streams to play for an item, either from its input or from its planned output.
 * GetViewStreams first checks that the files can be read, then lets InputView copy the probed
 * stream facts, or OutputView build a conversion plan and take the filters, cut and size from it.
 * The result is plain stream descriptions plus a fresh ViewControl, whose set of excluded kinds is
 * guarded by its own mutex.
 */
#include "TranscodeBase/ViewStreams.h"

#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/ItemJob.h"

#include "BaseFacets/Exceptions.h"

#include <QFileInfo>

#include <algorithm>

namespace Velmora {

namespace Proc {

void ViewControl::SetMediaTypes(const std::set<MediaType>& excluded)
{
    // The new set replaces the old one, so an empty set excludes nothing.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_excluded = excluded;
    // With this entry dropped, IsExcluded(MT_NONE) is always false.
    m_excluded.erase(MT_NONE);
}

std::set<MediaType> ViewControl::GetMediaTypes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the caller can walk it while another thread sets new
    // types.
    return m_excluded;
}

bool ViewControl::IsExcluded(MediaType type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_excluded.count(type) != 0;
}

} // namespace Proc

namespace {

using Media::PlaybackStream;

void CheckReadable(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    // A directory can exist and be readable, so it needs its own test.
    if (!info.exists() || !info.isReadable() || info.isDir())
        throw Core::IOException("The file " + path + " cannot be read");
}

Proc::ViewStreams InputView(const DataItem& item)
{
    Proc::ViewStreams view;
    const MediaDescription media = item.GetMediaDescription();
    view.durationUs = media.durationUs;
    for (const ModelStreamInfo& s : media.streams) {
        if (s.kind != ModelStreamInfo::Video)
            continue;
        auto video = std::make_shared<PlaybackStream>();
        video->kind = PlaybackStream::Kind::Video;
        video->path = item.GetInputPath();
        video->expected = item.GetInputToRead();
        video->streamIndex = int(s.streamId);
        // A stream marks an unknown length with -1, while the view's durationUs uses 0 for it.
        video->durationUs = media.durationUs > 0 ? media.durationUs : -1;
        video->stillImage = media.stillImage;
        view.video = video;
        // Only the first video stream is shown.
        break;
    }
    ModelStreamInfoList audio = item.GetEnabledAudioStreamsInfo();
    // With no track enabled, the view falls back to all audio tracks of the item, so the input can
    // still be heard.
    if (audio.empty())
        audio = item.GetAudioStreamsInfo();
    for (const ModelStreamInfo& s : audio) {
        auto stream = std::make_shared<PlaybackStream>();
        stream->kind = PlaybackStream::Kind::Audio;
        stream->path = item.GetInputPath();
        stream->expected = item.GetInputToRead();
        stream->streamIndex = int(s.streamId);
        stream->durationUs = media.durationUs > 0 ? media.durationUs : -1;
        view.audio.push_back(stream);
    }
    return view;
}

Proc::ViewStreams OutputView(const DataItem& source, const std::string& excluded)
{
    // The work is done on a clone because a placeholder destination may be set below, and the
    // caller's item is const.
    const DataItemPtr item = source.Clone(false);
    Proc::EffectSettingsChain video = item->GetVideoSettingsChain();
    Proc::EffectSettingsChain audio = item->GetAudioSettingsChain();
    if (!excluded.empty()) {
        for (auto* chain : {&video, &audio}) {
            // Class ids are collected first and removed afterwards, because removing entries while
            // walking the chain could invalidate the loop. An entry is taken only when its tag
            // equals the excluded id and it has settings.
            std::vector<std::string> classes;
            for (const auto& e : chain->Entries())
                if (e.tag == excluded && e.settings)
                    classes.push_back(e.settings->GetClassId());
            for (const std::string& c : classes)
                chain->Remove(c, excluded);
        }
    }
    // The job needs somewhere to write; the player never writes it.
    if (item->GetDestinationPath().empty())
        item->SetDestinationPath(item->GetInputPath() + ".preview", false);

    ItemJob::Options options;
    // The plan is given these local chains, from which the excluded effect has been removed,
    // instead of the item's own.
    options.videoChain = &video;
    options.audioChain = &audio;
    const ItemJob::Plan plan = ItemJob::BuildItemJob(*item, options);
    const Media::ConversionSetup& job = plan.job;

    Proc::ViewStreams view;
    // Set before the early return, so a view without inputs still carries the planned length.
    view.durationUs = plan.expectedDurationUs;
    if (job.inputs.empty())
        return view;
    const Media::InputSetup& in = job.inputs.front();
    const MediaDescription media = item->GetMediaDescription();
    // The cut may come from the chain's cut controller, which the item's own duration does
    // not count.
    int64_t duration = plan.expectedDurationUs > 0 ? plan.expectedDurationUs : -1;
    if (!in.keep.empty() && media.durationUs > 0)
        duration = Media::KeptDuration(in.keep, media.durationUs);
    // Turns the stream's unknown mark of -1 into the view's 0. With a keep list and a known media
    // length, the kept length replaces the planned one, so view and streams agree.
    view.durationUs = std::max<int64_t>(0, duration);
    if (job.video.enabled && in.videoStream >= 0) {
        auto stream = std::make_shared<PlaybackStream>();
        stream->kind = PlaybackStream::Kind::Video;
        stream->path = in.path;
        stream->expected = in.expected;
        stream->streamIndex = in.videoStream;
        stream->keep = in.keep;
        stream->durationUs = duration;
        stream->stillImage = media.stillImage;
        // A copied stream is not re-encoded, so no filter, size or frame rate applies to it; the
        // keep list above applies either way.
        if (!job.video.copy) {
            stream->filter = in.videoFilter;
            stream->subtitleFiles = in.subtitleFiles;
            stream->stills = in.videoStills;
            stream->width = job.video.width;
            stream->height = job.video.height;
            stream->resizeMode = job.video.resizeMode;
            stream->frameRate = {job.video.frameRateNum, job.video.frameRateDen};
        }
        view.video = stream;
    }
    if (job.audio.enabled) {
        for (int index : in.audioStreams) {
            auto stream = std::make_shared<PlaybackStream>();
            stream->kind = PlaybackStream::Kind::Audio;
            stream->path = in.path;
            stream->expected = in.expected;
            stream->streamIndex = index;
            stream->keep = in.keep;
            stream->durationUs = duration;
            // As with video, a copied track plays without the effects.
            if (!job.audio.copy)
                stream->filter = in.audioFilter;
            view.audio.push_back(stream);
        }
    }
    return view;
}

} // namespace

Proc::ViewStreams GetViewStreams(const DataItem& item, Proc::PlayMode mode,
                                 const std::string& excludedEffectId)
{
    // A joined item is checked through each of its parts, any other item through its own path.
    // Doing this first makes an unreadable file fail with IOException before a plan is built.
    for (const DataItemPtr& part : item.GetJoinParts())
        CheckReadable(part->GetInputPath());
    if (!item.IsJoinedItem())
        CheckReadable(item.GetInputPath());
    // The excluded effect matters only for the output, since the input view applies no effects.
    Proc::ViewStreams view = mode == Proc::PM_OUTPUT ? OutputView(item, excludedEffectId) : InputView(item);
    // Each call makes its own control, so kinds excluded in one view do not affect another view of
    // the same item.
    view.control = std::make_shared<Proc::ViewControl>();
    return view;
}

Proc::ViewStreams DataItem::GetViewStreams(Proc::PlayMode mode, const std::string& excludedEffectId) const
{
    return Velmora::GetViewStreams(*this, mode, excludedEffectId);
}

} // namespace Velmora
