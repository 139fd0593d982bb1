// Routes: one per output stream, made from the first input; for each input the routes are
// attached to its streams with a decoder and a filter graph that ends in the encoder's format.

#include "MediaEngine/ContainerQueries.h"
#include "MediaEngine/Conversion.h"
#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/EncoderChoices.h"
#include "MediaEngine/FilterChains.h"
#include "MediaEngine/HardwareEncoders.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velmora::Media::Transcoding {

namespace {

// Decides how each output stream is produced and builds the decoding and filtering side for it.
// CreateRoutes runs once on the first input and settles for each stream whether it is copied or
// which encoder it gets. AttachInput is then called for an input to bind those routes to its
// streams, open decoders and, through BuildGraph, make the filter graphs. The routes carry state
// from one input to the next: the first graph sets targets such as pixel format and sample rate,
// and once an encoder exists later graphs must deliver the same. AttachInput needs the plan stored
// under the same index.
std::string RateText(AVRational r)
{
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

} // namespace

// A stream whose pictures do not keep to one of the usual rates: its average and its guessed
// rate differ, or the guess is none of the rates cameras and encoders use (a Matroska track's
// default duration taken for a rate, say).
bool IsVariableRate(AVRational average, AVRational guessed)
{
    // Without a valid guess there is no rate to trust, and returning here also keeps the division
    // below away from zero.
    if (guessed.num <= 0 || guessed.den <= 0)
        return true;
    // One percent lets 29.97 against 30 pass, a difference of 0.1 %, while an average of 23.5
    // against a guess of 24 is 2 % off and counts as variable. A missing average is not held
    // against the stream.
    if (average.num > 0 && average.den > 0 && std::abs(av_q2d(average) / av_q2d(guessed) - 1.0) > 0.01)
        return true;
    const double rate = av_q2d(guessed);
    for (const double usual : {24000.0 / 1001, 24.0, 25.0, 30000.0 / 1001, 30.0, 48.0, 50.0, 60000.0 / 1001,
                               60.0, 12.0, 15.0, 10.0, 100.0, 120.0, 240.0, 120000.0 / 1001, 5.0, 1.0})
        if (std::abs(rate / usual - 1.0) < 0.001)
            return false;
    return true;
}

// Adds video first, then audio, then subtitles, and the checks at the end depend on that order.
// Formats that cannot hold a chosen audio encoder fail the job, while an unsuitable subtitle
// stream is left out with a log line.
void Conversion::CreateRoutes(const MediaInput& first)
{
    const InputPlan& plan = m_plans.front();
    const AVFormatContext* ctx = first.Context();
    const bool gif = m_setup.output.kind == OutputKind::AnimatedGif;
    const bool image = m_setup.output.kind != OutputKind::Media;

    auto holds = [this](AVCodecID id) { return FormatHolds(m_format, id); };
    // Formats whose only video is cover art: a video route there is dropped, not an error.
    const bool coverArtOnly = m_format->video_codec == AV_CODEC_ID_NONE
        || ((m_format->video_codec == AV_CODEC_ID_PNG || m_format->video_codec == AV_CODEC_ID_MJPEG)
            && !image);

    if (plan.video >= 0) {
        Route route;
        route.kind = RouteKind::Video;
        const AVStream* st = ctx->streams[plan.video];
        // Copying passes packets on undecoded, so it is ruled out by a filter, by picture output,
        // by join inputs whose parameters differ, and by a codec the format cannot hold. In each
        // of these cases the stream is encoded instead.
        route.copy = m_setup.video.copy && !image && m_copyJoin && holds(st->codecpar->codec_id)
            && m_setup.inputs.front().videoFilter.empty();
        if (!route.copy) {
            std::string name =
                gif && m_format->video_codec == AV_CODEC_ID_GIF ? std::string("gif") : m_setup.video.encoder;
            // The fallback applies to the encoder named in the settings, not to the GIF encoder
            // picked above. With no fallback set, an unavailable encoder stays chosen here.
            if (name == m_setup.video.encoder && !m_setup.video.fallbackEncoder.empty()
                && !IsHardwareEncoderAvailable(name)) {
                LOG(INFO) << name << " cannot be used here; " << m_setup.video.fallbackEncoder
                          << " encodes instead";
                name = m_setup.video.fallbackEncoder;
            }
            route.codec = avcodec_find_encoder_by_name(name.c_str());
            if (!route.codec || route.codec->type != AVMEDIA_TYPE_VIDEO)
                Fail(MediaErrorKind::Unsupported, "open video encoder", m_setup.output.path,
                     "no video encoder " + name);
            // Picture outputs skip this test: the codec is taken as configured even if FormatHolds
            // does not list it for the muxer.
            if (!holds(route.codec->id) && !image) {
                if (coverArtOnly) {
                    route.codec = nullptr; // audio format: the video is left out
                } else {
                    Fail(MediaErrorKind::Unsupported, "open video encoder", m_setup.output.path,
                         std::string(route.codec->name) + " is not supported by " + m_format->name);
                }
            }
        }
        // A route left with neither copy nor codec is the dropped video of an audio format, so it
        // is not added.
        if (route.copy || route.codec)
            m_routes.push_back(std::move(route));
    }
    // The slot is a position in plan.audio, not a stream index, because joined files may number
    // their streams differently. If the first file has audio at 1 and 3 and the second at 2 and 4,
    // slot 1 reads stream 3 and then stream 4.
    int slot = 0;
    for (int index : plan.audio) {
        if (image)
            break;
        Route route;
        route.kind = RouteKind::Audio;
        route.slot = slot++;
        const AVStream* st = ctx->streams[index];
        route.copy = m_setup.audio.copy && m_copyJoin && holds(st->codecpar->codec_id)
            && m_setup.inputs.front().audioFilter.empty();
        if (!route.copy) {
            route.codec = avcodec_find_encoder_by_name(m_setup.audio.encoder.c_str());
            if (!route.codec || route.codec->type != AVMEDIA_TYPE_AUDIO)
                Fail(MediaErrorKind::Unsupported, "open audio encoder", m_setup.output.path,
                     "no audio encoder " + m_setup.audio.encoder);
            if (!holds(route.codec->id))
                Fail(MediaErrorKind::Unsupported, "open audio encoder", m_setup.output.path,
                     std::string(route.codec->name) + " is not supported by " + m_format->name);
        }
        m_routes.push_back(std::move(route));
    }
    slot = 0;
    for (int index : plan.subtitles) {
        const AVStream* st = ctx->streams[index];
        Route route;
        route.kind = RouteKind::Subtitle;
        // The slot advances even when the stream is then left out, so it keeps matching
        // plan.subtitles. With three streams and the second unsuitable, the routes get slots 0 and
        // 2.
        route.slot = slot++;
        const AVCodecID id = st->codecpar->codec_id;
        if (holds(id)) {
            // A codec the format can hold is copied in Convert mode too; conversion is for text
            // subtitles going into a format with a text codec of its own.
            route.copy = true;
        } else if (m_setup.subtitles == SubtitleMode::Convert && IsTextSubtitle(id)
                   && IsTextSubtitle(TextSubtitleCodec(m_format))) {
            route.codec = avcodec_find_encoder(TextSubtitleCodec(m_format));
            if (!route.codec)
                continue;
        } else {
            LOG(INFO) << "Subtitle stream " << index << " (" << avcodec_get_name(id) << ") cannot go into "
                      << m_format->name << "; left out";
            continue;
        }
        m_routes.push_back(std::move(route));
    }
    // Video and audio routes come before subtitles, so a subtitle route in front means there are
    // no others.
    if (m_routes.empty() || (m_routes.front().kind == RouteKind::Subtitle))
        Fail(MediaErrorKind::Unsupported, "choose streams", m_setup.output.path,
             "no stream of the input fits this format");
    // Pointers into m_routes are taken from here on, by m_mainRoute and later by m_streamRoutes.
    // Adding a route afterwards could move the elements and leave those pointers dangling.
    for (Route& r : m_routes)
        if (r.kind == RouteKind::Video) {
            m_mainRoute = &r;
            break;
        }
    if (!m_mainRoute)
        m_mainRoute = &m_routes.front();
}

// Points the routes at one input's streams, dropping the decoder, graph and recoder of the
// previous input. The encoder and the target values in each route are left alone, so the output
// stream carries on across a join.
void Conversion::AttachInput(size_t index, MediaInput& input)
{
    const InputPlan& plan = m_plans[index];
    AVFormatContext* ctx = input.Context();
    m_streamRoutes.clear();
    // Everything is discarded first and just the routed streams are turned back on below, so the
    // demuxer need not deliver packets nobody reads.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = AVDISCARD_ALL;
    for (Route& route : m_routes) {
        route.in = nullptr;
        route.decoder.reset();
        route.graph.reset();
        route.recoder.reset();
        int stream = -1;
        if (route.kind == RouteKind::Video)
            stream = plan.video;
        else if (route.kind == RouteKind::Audio)
            stream = route.slot < int(plan.audio.size()) ? plan.audio[size_t(route.slot)] : -1;
        else
            stream = route.slot < int(plan.subtitles.size()) ? plan.subtitles[size_t(route.slot)] : -1;
        if (stream < 0)
            continue;
        // The measuring and palette passes work on pictures alone. Other routes keep a null in and
        // no entry in m_streamRoutes, so their packets find no route.
        if (m_pass != Pass::Normal && route.kind != RouteKind::Video)
            continue;
        route.in = ctx->streams[stream];
        route.in->discard = AVDISCARD_DEFAULT;
        m_streamRoutes[stream] = &route;

        if (route.kind == RouteKind::Subtitle) {
            if (!route.copy)
                route.recoder = std::make_unique<SubtitleRecoder>(route.in, route.codec->name, plan.path);
            continue;
        }
        if (route.copy)
            continue;
        const AVCodec* decoder = avcodec_find_decoder(route.in->codecpar->codec_id);
        if (!decoder)
            Fail(MediaErrorKind::Unsupported, "open decoder", plan.path,
                 std::string("no decoder for ") + avcodec_get_name(route.in->codecpar->codec_id));
        route.decoder.reset(avcodec_alloc_context3(decoder));
        if (!route.decoder)
            Fail(MediaErrorKind::OutOfMemory, "open decoder", plan.path, "out of memory");
        Check(avcodec_parameters_to_context(route.decoder.get(), route.in->codecpar), "open decoder",
              plan.path);
        // The decoder needs the packets' time base to interpret their timestamps, for instance
        // when it has to adjust them.
        route.decoder->pkt_timebase = route.in->time_base;
        if (route.kind == RouteKind::Video) {
            const AVCodecParameters* par = route.in->codecpar;
            // Dimensions come from the file and are checked before the decoder is opened, so an
            // impossible size ends with a clear message instead of a failed allocation later.
            if (av_image_check_size2(par->width, par->height, INT64_MAX, AVPixelFormat(par->format), 0,
                                     nullptr)
                < 0)
                Fail(MediaErrorKind::InvalidData, "open decoder", plan.path, "bad picture size");
            // The container's view of frame rate and pixel aspect is used, as the codec's own
            // values can be missing. BuildGraph reads both, so they must be set before it runs.
            route.decoder->framerate = av_guess_frame_rate(ctx, route.in, nullptr);
            route.sampleAspect = av_guess_sample_aspect_ratio(ctx, route.in, nullptr);
            // Frame and slice threads: a single decoding thread cannot feed a threaded encoder.
            route.decoder->thread_count = std::max(0, m_setup.threads);
            // Rates up to 1536000 Hz and up to 64 channels are accepted. A rate of zero has to be
            // refused, because BuildGraph uses the sample rate as the denominator of a time base.
            route.decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        } else if (route.in->codecpar->sample_rate <= 0 || route.in->codecpar->sample_rate > 1536000
                   || route.in->codecpar->ch_layout.nb_channels > 64) {
            Fail(MediaErrorKind::InvalidData, "open decoder", plan.path, "bad audio format");
        }
        Check(avcodec_open2(route.decoder.get(), decoder, nullptr), "open decoder", plan.path);
        // The graph takes its source format from the opened decoder, so this has to follow
        // avcodec_open2.
        BuildGraph(route, index);
    }
}

// Describes the decoded frames as the graph's source and the encoder's needs as its sink, then
// composes the filter text between them. The video branch returns before the audio part. Which
// filters are added depends on the pass and on whether the output's targets are already fixed.
void Conversion::BuildGraph(Route& route, size_t index)
{
    const InputSetup& in = m_setup.inputs[index];
    const AVCodecContext* dec = route.decoder.get();
    // An open encoder can no longer change size, rate or format. Without one, this input sets the
    // targets; with one, it has to be fitted to them.
    const bool first = !route.encoder; // targets not fixed yet
    FilterGraph::Source source;
    source.timeBase = {route.in->time_base.num, route.in->time_base.den};
    source.threads = m_setup.threads;
    FilterGraph::Sink sink;

    if (route.kind == RouteKind::Video) {
        source.kind = FilterGraph::Kind::Video;
        source.width = dec->width;
        source.height = dec->height;
        source.pixelFormat = dec->pix_fmt;
        // The container's pixel aspect wins over the decoder's if it is valid. 0/1 means unknown
        // and falls through.
        const AVRational sar = route.sampleAspect.num > 0 && route.sampleAspect.den > 0
            ? route.sampleAspect
            : dec->sample_aspect_ratio;
        source.sampleAspect = {sar.num, sar.den};
        const AVRational rate = dec->framerate;
        if (rate.num > 0 && rate.den > 0)
            source.frameRate = {rate.num, rate.den};
        const VideoSettings& s = m_setup.video;

        std::string chain;
        auto add = [&chain](const std::string& f) {
            if (!f.empty())
                chain += (chain.empty() ? "" : ",") + f;
        };
        // Pictures are turned upright first, as they are shown: effects, fits and pictures
        // see the displayed orientation, and the output needs no display rotation.
        const int rotation = DisplayRotation(route.in);
        const std::string turn = TurnFilter(rotation);
        // After a quarter turn width and height swap: a 1920x1080 picture turned by 90 is shown as
        // 1080x1920. Size decisions below use the shown values, because the turn comes first in
        // the graph.
        const bool quarterTurn = rotation == 90 || rotation == 270;
        const int shownWidth = quarterTurn ? dec->height : dec->width;
        const int shownHeight = quarterTurn ? dec->width : dec->height;
        const bool picture = m_setup.output.kind != OutputKind::Media;
        if (first) {
            // Picture files carry no pixel aspect that viewers honour.
            if (picture && s.width <= 0 && s.height <= 0 && sar.num > 0 && sar.den > 0 && sar.num != sar.den)
                add(SquarePixels());
            // A still picture is one frame lasting one tick of its demuxer's rate: a rate step
            // to a slower rate would end the stream before its first output frame. It makes a
            // one-frame GIF or picture instead.
            const bool keepRate = picture && m_plans[index].stillPicture;
            if (s.dvdAspect && s.width > 0 && s.height > 0 && shownWidth > 0 && shownHeight > 0) {
                const double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
                // The shape is the displayed width over height. A 720x576 picture with 64:45
                // pixels gives 720 * 1.422 / 576 = 1.78. Turned by a quarter, the pixels lie on
                // their side and the aspect divides instead: 576 / (720 * 1.422) = 0.56.
                const double shape = quarterTurn ? double(shownWidth) / (shownHeight * pixelAspect)
                                                 : shownWidth * pixelAspect / shownHeight;
                int sarNum = 1, sarDen = 1;
                const std::string dvd = DvdFrameChain(s.width, s.height, shape, sarNum, sarDen);
                // A picture already stored so keeps its pixels.
                const bool stored = !quarterTurn && dec->width == s.width && dec->height == s.height
                    && av_cmp_q(sar, AVRational{sarNum, sarDen}) == 0;
                add(stored ? std::string() : dvd);
                // Size 0x0 leaves the scaling to the DVD step above, so this call is there for the
                // frame rate.
                add(OutputChain(0, 0, s.resizeMode, s.frameRateNum, s.frameRateDen));
            } else {
                add(OutputChain(s.width, s.height, s.resizeMode, keepRate ? 0 : s.frameRateNum,
                                s.frameRateDen));
            }
            // MPEG-1/2 need a constant rate: a source without one gets 25.
            if (!(s.frameRateNum > 0 && s.frameRateDen > 0) && route.codec
                && (route.codec->id == AV_CODEC_ID_MPEG2VIDEO || route.codec->id == AV_CODEC_ID_MPEG1VIDEO)
                && !(rate.num > 0 && rate.den > 0))
                add("fps=25");
            // The target is worked out in each pass, since tone mapping depends on it and the
            // palette must be made from the same colours the final GIF shows. It is stored in the
            // route in the normal pass alone.
            const AVPixelFormat target = m_setup.output.kind == OutputKind::AnimatedGif
                ? AV_PIX_FMT_PAL8
                : ChoosePixelFormat(route.codec, dec->pix_fmt, s.pixelFormat, in.path);
            // HDR pictures written with 8 bits are tone-mapped to BT.709: PQ or HLG tags on 8-bit
            // pictures show wrong colours, and untagged HDR pictures look washed out.
            const bool toneMap = IsHdrTransfer(dec->color_trc) && BitDepth(target) <= 8;
            if (toneMap)
                add(ToneMapToBt709(dec->color_primaries, dec->color_trc, av_get_pix_fmt_name(target)));
            if (m_pass == Pass::Normal) {
                route.variableRate = !(s.frameRateNum > 0 && s.frameRateDen > 0) && !picture
                    && IsVariableRate(route.in->avg_frame_rate, route.in->r_frame_rate);
                route.pixelFormat = target;
                route.colour = OutputColourTags(dec, target, toneMap);
                const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(route.pixelFormat);
                // Subsampled chroma needs even dimensions for these encoders. Each side is rounded
                // down, so 853x480 becomes 852x480; formats with full chroma keep odd sizes.
                if (desc && (desc->log2_chroma_w || desc->log2_chroma_h))
                    add("scale=trunc(iw/2)*2:trunc(ih/2)*2");
            }
        } else {
            // Later inputs of a join: the first one's size, shape and rate.
            if (shownWidth != route.width || shownHeight != route.height)
                add(SizeFilter(route.width, route.height, ResizeMode::Letterbox));
            // Rates are compared as fractions, so 50/2 and 25/1 are equal and add no filter. An
            // unknown target rate adds none either.
            if (route.frameRate.num > 0 && av_cmp_q(rate, route.frameRate) != 0)
                add("fps=" + RateText(route.frameRate));
        }

        // Subtitles drawn from the input's own streams, or from a subtitle file, are read from
        // the files opened for the job, not from whatever is at their paths by now.
        std::string videoFilter = in.videoFilter;
        const InputPlan& plan = m_plans[index];
        // The filter text names subtitle sources by the paths in the settings. They are replaced
        // by the read paths of the opened files, first for the input itself and then for each
        // subtitle file paired by position.
        videoFilter = SubtitlesReadFrom(videoFilter, in.path, plan.files.front()->ReadPath());
        for (size_t k = 0; k < in.subtitleFiles.size() && k < plan.subtitleFiles.size(); ++k)
            videoFilter =
                SubtitlesReadFrom(videoFilter, in.subtitleFiles[k].path, plan.subtitleFiles[k]->ReadPath());
        std::string description;
        std::vector<FilterGraph::Still> stills = in.videoStills;
        // Measuring runs its own filter on the upright picture, without the output chain, stills
        // or a forced pixel format. Returning here also leaves the code below with just the
        // palette and normal passes.
        if (m_pass == Pass::Measure) {
            route.graph = std::make_unique<FilterGraph>(source, sink, TurnFirst(turn, in.videoMeasureFilter));
            return;
        }
        if (m_pass == Pass::Palette) {
            description = ComposeDescription(videoFilter, chain, "palettegen[out]");
        } else if (m_setup.output.kind == OutputKind::AnimatedGif) {
            // The palette frame kept in m_palette must exist by now, so the palette pass has to be
            // finished first. It enters the graph as a still whose label is the one the
            // description below uses.
            FilterGraph::Still palette;
            palette.label = "gifpalette";
            palette.width = m_palette->width;
            palette.height = m_palette->height;
            palette.rgba.resize(size_t(palette.width) * size_t(palette.height) * 4);
            for (int y = 0; y < palette.height; ++y)
                for (int x = 0; x < palette.width; ++x) {
                    uint32_t v = 0;
                    // Each palette pixel is one native 32-bit value with alpha on top, then red,
                    // green and blue. 0xFF336699 becomes the bytes 33 66 99 FF. Reading it whole
                    // and shifting works on either byte order, and linesize is used because rows
                    // may be padded.
                    std::memcpy(&v, m_palette->data[0] + y * m_palette->linesize[0] + x * 4, 4);
                    uint8_t* px = &palette.rgba[(size_t(y) * size_t(palette.width) + size_t(x)) * 4];
                    px[0] = uint8_t(v >> 16);
                    px[1] = uint8_t(v >> 8);
                    px[2] = uint8_t(v);
                    px[3] = uint8_t(v >> 24);
                }
            stills.push_back(std::move(palette));
            description = ComposeDescription(videoFilter, chain, "[gifpalette]paletteuse=dither=bayer[out]");
        } else {
            description = ComposeDescription(videoFilter, chain);
        }
        // Forcing the format at the sink makes the graph convert to what the encoder takes. The
        // palette pass leaves it open, as its result is a palette picture and not an encoder
        // frame.
        if (m_pass == Pass::Normal)
            sink.pixelFormats = {int(route.pixelFormat)};
        route.graph = std::make_unique<FilterGraph>(source, sink, TurnFirst(turn, description), stills);
        // User effects run after or around the fitting and may crop or scale. For a later input
        // that would give frames the open encoder cannot accept, so the finished graph's size is
        // checked.
        if (m_pass == Pass::Normal && !first
            && (route.graph->SinkWidth() != route.width || route.graph->SinkHeight() != route.height))
            Fail(MediaErrorKind::Unsupported, "join", in.path,
                 "the effects of this file change the picture size");
        return;
    }

    // Audio
    source.kind = FilterGraph::Kind::Audio;
    source.sampleRate = dec->sample_rate;
    source.sampleFormat = dec->sample_fmt;
    source.channels = dec->ch_layout.nb_channels;
    // An unspecified layout has a channel count but no speaker order, so no name is given and the
    // count alone describes the source.
    if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        source.channelLayout = LayoutName(dec->ch_layout);
    // Audio frames are timed in samples here, replacing the stream's time base set at the top. At
    // 48000 Hz one tick is 1/48000 s.
    source.timeBase = {1, dec->sample_rate};
    if (first) {
        const AudioSettings& s = m_setup.audio;
        // The requested rate, or else the source's, is moved to one the encoder supports. It stays
        // in the route, so later inputs are resampled to the same rate.
        route.sampleRate = NearestSampleRate(route.codec, s.sampleRate > 0 ? s.sampleRate : dec->sample_rate);
        std::string layout = s.channelLayout;
        if (layout.empty()) {
            if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
                layout = LayoutName(dec->ch_layout);
            } else {
                AVChannelLayout guess{};
                // Mono, stereo and the like are assumed from the channel count, so that the
                // encoder gets a named layout.
                av_channel_layout_default(&guess, dec->ch_layout.nb_channels);
                layout = LayoutName(guess);
            }
        }
        route.layout = ChooseLayout(route.codec, layout);
    }
    // An encoder without a list puts no limit on the format. With one, the graph may pick from the
    // whole list until an encoder is open.
    if (route.codec->sample_fmts)
        for (const AVSampleFormat* f = route.codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            sink.sampleFormats.push_back(*f);
    // An open encoder accepts just the format it was opened with, so for later inputs this
    // replaces the list.
    if (route.encoder)
        sink.sampleFormats = {int(route.encoder->sample_fmt)};
    sink.sampleRates = {route.sampleRate};
    sink.channelLayouts = {route.layout};
    route.graph = std::make_unique<FilterGraph>(source, sink,
                                                ComposeAudioDescription(m_setup.inputs[index].audioFilter));
    // Encoders with a fixed frame size need the samples cut to that length. The setting belongs to
    // the graph, so each new graph must get it again, and fixedFrameSize may be true only when
    // route.encoder is set.
    if (route.fixedFrameSize)
        route.graph->SetFrameSize(route.encoder->frame_size);
}

} // namespace Velmora::Media::Transcoding
