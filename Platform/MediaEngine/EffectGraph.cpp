/*
 * Turns effect settings into the text of FFmpeg filter graphs: one for video, one for audio and
 * one for the measuring pass of the stabiliser. The compile functions append filters to a
 * GraphText in a fixed order, and that order shapes the result, since each filter works on the
 * output of the one before. Plain filters gather in a running chain; cuts of several parts,
 * overlays and the blurred backdrop split or join streams, so they close the chain first and go on
 * from a new label. Overlay pictures travel beside the text as stills, tied to it by matching
 * labels.
 */
#include "MediaEngine/EffectGraph.h"

#include "MediaEngine/FilterChains.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/Owners.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <locale>
#include <sstream>
#include <utility>

namespace Velmora::Media {

namespace {

constexpr const char* kStep = "compile effects";

// The two-pass stabiliser aborts the process on packed RGB input: keep it on planar YUV.
constexpr const char* kStabilizerFormats =
    "format=pix_fmts=yuv420p|yuv422p|yuv444p|yuvj420p|yuvj422p|yuvj444p|gray";

// Numbers always with a dot, whatever locale the program runs in.
std::string Num(double v)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(10);
    out << v;
    return out.str();
}

std::string Num(int v)
{
    return std::to_string(v);
}

std::string Seconds(int64_t us)
{
    const bool negative = us < 0;
    // Negating in unsigned arithmetic keeps the lowest int64_t value from overflowing. -1500000 µs
    // becomes "-1.500000".
    const uint64_t a = negative ? uint64_t(0) - uint64_t(us) : uint64_t(us);
    char text[48];
    std::snprintf(text, sizeof(text), "%s%llu.%06llu", negative ? "-" : "",
                  static_cast<unsigned long long>(a / 1000000), static_cast<unsigned long long>(a % 1000000));
    return text;
}

std::string Join(const std::vector<std::string>& parts, const char* sep)
{
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty())
            out += sep;
        out += p;
    }
    return out;
}

// A file path as the subtitle renderer opens it: absolute, so a colon in the name can never
// be read as a protocol prefix.
std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(std::filesystem::u8path(path), ec);
    return ec ? path : abs.u8string();
}

std::vector<KeepInterval> NormalizedKeep(std::vector<KeepInterval> keep)
{
    // Intervals that are empty or end at or before zero go first; the rest are clamped to start at
    // zero, sorted, and merged where they overlap or touch. In seconds, -5..10, 10..20 and 30..30
    // become the single interval 0..20. AddCut and KeptDuration both rely on this sorted, disjoint
    // form.
    keep.erase(std::remove_if(keep.begin(), keep.end(),
                              [](const KeepInterval& k) { return k.end <= k.start || k.end <= 0; }),
               keep.end());
    for (KeepInterval& k : keep)
        k.start = std::max<int64_t>(k.start, 0);
    std::sort(keep.begin(), keep.end(),
              [](const KeepInterval& a, const KeepInterval& b) { return a.start < b.start; });
    std::vector<KeepInterval> merged;
    for (const KeepInterval& k : keep) {
        if (!merged.empty() && k.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, k.end);
        else
            merged.push_back(k);
    }
    return merged;
}

bool KeepsAll(const std::vector<KeepInterval>& keep)
{
    // Tests one interval only, so the list must already be normalised for adjoining pieces to
    // count as the whole.
    return keep.size() == 1 && keep[0].start == 0 && keep[0].end >= kEffectUnboundedEnd;
}

std::string TrimArgs(const KeepInterval& k)
{
    std::string args = "start=" + Seconds(k.start);
    // An open-ended interval gets no end argument, so trim runs to the end of the stream.
    if (k.end < kEffectUnboundedEnd)
        args += ":end=" + Seconds(k.end);
    return args;
}

// Grows a graph description: a running chain of single-input filters, with named statements
// for the places where streams split or join.
class GraphText
{
public:
    void Add(std::string filter) { m_pending.push_back(std::move(filter)); }

    // Ends the running chain and returns the label that carries its result.
    std::string Flush()
    {
        // With nothing pending the current label is handed back as it is, because a statement
        // needs at least one filter between its labels. After Add("hflip") on a new graph, Flush
        // stores "[in]hflip[t0]" and returns "t0".
        if (m_pending.empty())
            return m_current;
        const std::string next = NewLabel();
        m_statements.push_back("[" + m_current + "]" + Join(m_pending, ",") + "[" + next + "]");
        m_pending.clear();
        m_current = next;
        return m_current;
    }

    void Statement(std::string text) { m_statements.push_back(std::move(text)); }
    // Call Flush before moving to another label: filters still pending would otherwise be applied
    // to the new stream instead of the old one.
    void SetCurrent(std::string label) { m_current = std::move(label); }

    std::string NewLabel() { return "t" + std::to_string(m_next++); }

    std::string Finish(const char* passThrough)
    {
        // A graph that never split stays a bare chain without labels, such as "hflip,vflip".
        // Otherwise a last statement leads the current label to [out], with `passThrough` filling
        // in when no filter is pending.
        if (m_statements.empty())
            return m_pending.empty() ? std::string(passThrough) : Join(m_pending, ",");
        std::vector<std::string> all = m_statements;
        all.push_back("[" + m_current + "]"
                      + (m_pending.empty() ? std::string(passThrough) : Join(m_pending, ",")) + "[out]");
        return Join(all, ";");
    }

private:
    // Label of the stream that the pending filters will read; "in" is the graph's input.
    std::string m_current = "in";
    std::vector<std::string> m_pending;
    std::vector<std::string> m_statements;
    // Shared by all labels of one graph, which keeps them distinct.
    int m_next = 0;
};

void AddCut(GraphText& g, const std::vector<KeepInterval>& keepIn, bool video)
{
    // An empty list means no cut at all, whereas a list that normalises to nothing is an error.
    if (keepIn.empty())
        return;
    const std::vector<KeepInterval> keep = NormalizedKeep(keepIn);
    if (keep.empty())
        Fail(MediaErrorKind::InvalidData, kStep, {}, "the cut leaves nothing of the stream");
    if (KeepsAll(keep))
        return;
    const char* trim = video ? "trim" : "atrim";
    const char* setpts = video ? "setpts=PTS-STARTPTS" : "asetpts=PTS-STARTPTS";
    // One interval needs no split: trim it, then shift its timestamps so that the result starts at
    // zero.
    if (keep.size() == 1) {
        g.Add(std::string(trim) + "=" + TrimArgs(keep[0]));
        g.Add(setpts);
        return;
    }
    // Each interval gets its own copy of the stream, which is trimmed, restarted at zero and
    // joined again in time order. On a new video graph with two intervals this gives split=2 into
    // [t0][t1], the trimmed parts [t2] and [t3], and [t2][t3]concat=n=2:v=1:a=0[t4].
    const std::string from = g.Flush();
    std::vector<std::string> branches;
    std::string split = "[" + from + "]" + (video ? "split=" : "asplit=") + Num(int(keep.size()));
    for (size_t i = 0; i < keep.size(); ++i) {
        branches.push_back(g.NewLabel());
        split += "[" + branches.back() + "]";
    }
    g.Statement(split);
    std::string concat;
    for (size_t i = 0; i < keep.size(); ++i) {
        const std::string part = g.NewLabel();
        g.Statement("[" + branches[i] + "]" + trim + "=" + TrimArgs(keep[i]) + "," + setpts + "[" + part
                    + "]");
        concat += "[" + part + "]";
    }
    const std::string joined = g.NewLabel();
    concat += "concat=n=" + Num(int(keep.size())) + (video ? ":v=1:a=0" : ":v=0:a=1") + "[" + joined + "]";
    g.Statement(concat);
    g.SetCurrent(joined);
}

FilterGraph::Still LoadStill(const std::string& path, const std::string& label)
{
    QImage image(QString::fromStdString(path));
    if (image.isNull())
        Fail(MediaErrorKind::CannotOpen, "load picture", path, "cannot read the picture");
    // One fixed layout of four bytes per pixel, R, G, B, A, whatever the file held; the buffer
    // size below depends on it.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    FilterGraph::Still still;
    still.label = label;
    still.width = image.width();
    still.height = image.height();
    still.rgba.resize(size_t(still.width) * size_t(still.height) * 4);
    // Copied row by row so that `rgba` is tightly packed, whatever row stride QImage uses.
    for (int y = 0; y < still.height; ++y)
        std::memcpy(still.rgba.data() + size_t(y) * size_t(still.width) * 4, image.constScanLine(y),
                    size_t(still.width) * 4);
    return still;
}

// `laidOn`: the size of the picture the overlays are laid on (0 = unknown); overlays with a
// reference size are placed in proportion to it.
void AddOverlays(GraphText& g, CompiledEffects& out, const std::vector<OverlaySetup>& overlays,
                 const char* prefix, VideoSourceSize laidOn = {})
{
    for (size_t i = 0; i < overlays.size(); ++i) {
        // A copy, because position and size are rescaled below while the caller's setup stays as
        // it was.
        OverlaySetup o = overlays[i];
        if (o.referenceWidth > 0 && o.referenceHeight > 0 && laidOn.width > 0 && laidOn.height > 0) {
            // With a reference of 640x360 and a picture of 1920x1080 both factors are 3, so x=10
            // becomes 30.
            const double sx = double(laidOn.width) / o.referenceWidth;
            const double sy = double(laidOn.height) / o.referenceHeight;
            o.x = int(std::lround(o.x * sx));
            o.y = int(std::lround(o.y * sy));
            if (o.width > 0 && o.height > 0) {
                // At least 1: a size rounded down to 0 would be read below as "keep the picture's
                // own size".
                o.width = std::max(1, int(std::lround(o.width * sx)));
                o.height = std::max(1, int(std::lround(o.height * sy)));
            }
        }
        // The same label names the still and its input pad in the description. The caller's prefix
        // keeps watermarks and captions apart from each other and from the "t" labels.
        const std::string label = prefix + std::to_string(i);
        if (!o.rgba.empty()) {
            // Pixels handed over in memory must match their stated size exactly. The limit of
            // 16384 a side is tested before the product, which then stays within 1 GiB.
            if (o.pictureWidth <= 0 || o.pictureHeight <= 0 || o.pictureWidth > 16384
                || o.pictureHeight > 16384
                || o.rgba.size() != size_t(o.pictureWidth) * size_t(o.pictureHeight) * 4)
                Fail(MediaErrorKind::InvalidData, "load picture", {}, "bad picture size");
            FilterGraph::Still still;
            still.label = label;
            still.width = o.pictureWidth;
            still.height = o.pictureHeight;
            still.rgba = o.rgba;
            out.stills.push_back(std::move(still));
        } else {
            out.stills.push_back(LoadStill(o.imagePath, label));
        }
        std::vector<std::string> prep;
        if (o.width > 0 && o.height > 0)
            prep.push_back("scale=w=" + Num(o.width) + ":h=" + Num(o.height) + ":flags=bicubic");
        prep.push_back("format=rgba");
        // 255 is opaque and needs no filter; 128 scales the alpha channel by about 0.502.
        const int opacity = std::clamp(o.opacity, 0, 255);
        if (opacity < 255)
            prep.push_back("colorchannelmixer=aa=" + Num(opacity / 255.0));
        const std::string ready = g.NewLabel();
        g.Statement("[" + label + "]" + Join(prep, ",") + "[" + ready + "]");
        // Closes the chain so that the filters added so far act on the main picture only. That
        // picture is the first overlay input and lies underneath; each later overlay is laid on
        // the result of the earlier ones.
        const std::string main = g.Flush();
        const std::string result = g.NewLabel();
        g.Statement("[" + main + "][" + ready + "]overlay=x=" + Num(o.x) + ":y=" + Num(o.y) + ":format=auto["
                    + result + "]");
        g.SetCurrent(result);
    }
}

std::string LookFilter(ColorLook look)
{
    // An empty string means no filter, which the caller tests before adding.
    switch (look) {
    case ColorLook::None:
        return {};
    case ColorLook::Vintage:
        return "curves=preset=vintage";
    case ColorLook::Sepia:
        // Each output channel is a weighted sum of the input's red, green and blue; the weights
        // for red add up to 1.351, so bright areas clip.
        return "colorchannelmixer=rr=0.393:rg=0.769:rb=0.189:gr=0.349:gg=0.686:gb=0.168"
               ":br=0.272:bg=0.534:bb=0.131";
    case ColorLook::BlackWhite:
        return "hue=s=0";
    case ColorLook::Negative:
        return "negate";
    }
    return {};
}

// Fits follow the display aspect ratio, so non-square pixels are not squeezed.
void AddResize(GraphText& g, int w, int h, ResizeMode mode)
{
    if (w <= 0 || h <= 0)
        return;
    g.Add(Transcoding::SizeFilter(w, h, mode));
}

void AddFixVertical(GraphText& g, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    // Two copies of the picture are used: one fills the whole frame, cropped and blurred, and the
    // other is fitted inside it and centred on top. A portrait picture in a landscape frame thus
    // gets blurred sides instead of bars.
    const std::string from = g.Flush();
    const std::string back = g.NewLabel(), front = g.NewLabel();
    const std::string backDone = g.NewLabel(), frontDone = g.NewLabel(), result = g.NewLabel();
    g.Statement("[" + from + "]split=2[" + back + "][" + front + "]");
    g.Statement("[" + back + "]" + Transcoding::SizeFilter(w, h, ResizeMode::CropToFill) + ",gblur=sigma=20["
                + backDone + "]");
    g.Statement("[" + front + "]" + Transcoding::SizeFilter(w, h, ResizeMode::KeepAspect) + "[" + frontDone
                + "]");
    g.Statement("[" + backDone + "][" + frontDone + "]overlay=x=(W-w)/2:y=(H-h)/2:format=auto,setsar=1["
                + result + "]");
    g.SetCurrent(result);
}

std::string SubtitleStyle(const SubtitleSetup& s)
{
    std::vector<std::string> style;
    // Only when both settings are 3 is the subtitle's own alignment left alone. Otherwise column
    // and row base add up to one number: horizontal 2 and vertical 2 give 3 + 6 = 9, while a
    // single setting of 3 falls to column 2 or row base 0.
    if (s.horizontalAlign != 3 || s.verticalAlign != 3) {
        const int column = s.horizontalAlign == 1 ? 1 : s.horizontalAlign == 2 ? 3 : 2;
        const int rowBase = s.verticalAlign == 0 ? 3 : s.verticalAlign == 2 ? 6 : 0;
        style.push_back("Alignment=" + Num(rowBase + column));
    }
    if (s.verticalOffset != 0) {
        const int offset = std::clamp(s.verticalOffset, -100, 100);
        // The sign turns with verticalAlign 2: an offset of 20 gives 30 for the other rows, but 10
        // - 20 = -10 there, which is raised to 0.
        const int margin = s.verticalAlign == 2 ? 10 - offset : 10 + offset;
        style.push_back("MarginV=" + Num(std::max(0, margin)));
    }
    return Join(style, ",");
}

std::string SubtitlesSource(const std::string& path)
{
    // AddSubtitles writes this text and SubtitlesReadFrom searches for it, so both must build it
    // here to match character for character.
    return "subtitles=filename=" + EscapeFilterValue(path);
}

void AddSubtitles(GraphText& g, const SubtitleSetup& s)
{
    if (s.path.empty())
        return;
    std::string args = SubtitlesSource(AbsolutePath(s.path));
    if (s.streamIndex >= 0)
        args += ":si=" + Num(s.streamIndex);
    if (!s.characterEncoding.empty())
        args += ":charenc=" + EscapeFilterValue(s.characterEncoding);
    const std::string style = SubtitleStyle(s);
    if (!style.empty())
        args += ":force_style=" + EscapeFilterValue(style);
    // The subtitles filter picks its lines by frame time, so the clock is moved back before it and
    // restored after it. With a shift of 2 s, the frame at 10 s shows the text for 8 s, and later
    // filters still see 10 s.
    if (s.timeShift != 0)
        g.Add("setpts=PTS-" + Seconds(s.timeShift) + "/TB");
    g.Add(args);
    if (s.timeShift != 0)
        g.Add("setpts=PTS+" + Seconds(s.timeShift) + "/TB");
}

std::string DetectArgs(const StabilizeSetup& s)
{
    // Values are clamped to the ranges vidstabdetect accepts, as an option out of range would make
    // the graph fail. The result file is the one CompileVideoEffects later names as the input of
    // vidstabtransform.
    return std::string(kStabilizerFormats) + ",vidstabdetect=shakiness=" + Num(std::clamp(s.shakiness, 1, 10))
        + ":accuracy=" + Num(std::clamp(s.accuracy, 1, 15))
        + ":stepsize=" + Num(std::clamp(s.stepSize, 1, 32))
        + ":mincontrast=0.25:result=" + EscapeFilterValue(AbsolutePath(s.transformsPath));
}

} // namespace

std::string SubtitlesReadFrom(const std::string& description, const std::string& path,
                              const std::string& readPath)
{
    // Built as AddSubtitles builds it, absolute path and escaping included. `readPath` goes in as
    // given, only escaped.
    const std::string from = SubtitlesSource(AbsolutePath(path));
    const std::string to = SubtitlesSource(readPath);
    std::string out;
    size_t done = 0;
    // The search runs over the original text and not over `out`, so text just put in is not
    // matched again. `done` marks how much of the original has been copied.
    for (size_t at = description.find(from); at != std::string::npos; at = description.find(from, at + 1)) {
        // The whole value only: another file's name may start with this one's.
        const size_t end = at + from.size();
        // These characters can follow the value in a finished graph: another option, the next
        // filter, the next statement or an output label. Within a longer file name a colon or
        // comma has a backslash before it, so it does not pass for the end.
        if (end < description.size() && std::string(":,;[").find(description[end]) == std::string::npos)
            continue;
        out += description.substr(done, at - done) + to;
        done = end;
    }
    return out + description.substr(done);
}

std::string EscapeFilterValue(const std::string& value)
{
    // Both parsers drop white space at either end of a value unless it is escaped, so a name
    // ending in a space or tab keeps it only when escaped at both levels.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // Level one: the option parser of a single filter.
    std::string option;
    // Escaping runs in the reverse order of parsing: the graph parser strips its level first, then
    // the filter's option parser strips the other. C:/a becomes C\:/a here and C\\:/a after the
    // second loop; a comma is escaped only in the second.
    for (char c : value) {
        if (c == '\\' || c == '\'' || c == ':' || blank(c))
            option += '\\';
        option += c;
    }
    // Level two: the graph parser, which splits filters and reads pad labels.
    std::string graph;
    for (char c : option) {
        if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ',' || c == ';' || blank(c))
            graph += '\\';
        graph += c;
    }
    return graph;
}

bool HasTwoPassStabilizer()
{
    // Both are needed, as one writes the motion file and the other reads it; FFmpeg builds without
    // libvidstab have neither.
    return avfilter_get_by_name("vidstabdetect") && avfilter_get_by_name("vidstabtransform");
}

int64_t KeptDuration(const std::vector<KeepInterval>& keep, int64_t duration)
{
    if (keep.empty())
        return duration;
    int64_t total = 0;
    // Normalising first keeps overlaps from counting twice, and clipping to `duration` handles
    // open ends. Keeping 0..4 s and 8..20 s of a 10 s source gives 4 + 2 = 6 s.
    for (const KeepInterval& k : NormalizedKeep(keep))
        total += std::max<int64_t>(0, std::min(k.end, duration) - std::max<int64_t>(k.start, 0));
    return total;
}

std::string CompileStabilizeDetect(const VideoEffectSetup& setup)
{
    // Unlike CompileVideoEffects, which falls back to a single-pass filter, this fails: without a
    // file and both filters there is nothing to measure.
    if (!setup.stabilize.enabled || setup.stabilize.transformsPath.empty())
        Fail(MediaErrorKind::InvalidData, kStep, {}, "stabilisation needs a transforms file");
    if (!HasTwoPassStabilizer())
        Fail(MediaErrorKind::Unsupported, kStep, {}, "two-pass stabilisation is not available");
    GraphText g;
    // The same deinterlacing as in CompileVideoEffects, so motion is measured on the frames that
    // the second pass will move.
    if (setup.deinterlace)
        g.Add("yadif=mode=0:deint=1");
    g.Add(DetectArgs(setup.stabilize));
    return g.Finish("null");
}

CompiledEffects CompileVideoEffects(const VideoEffectSetup& setup, VideoSourceSize source)
{
    CompiledEffects out;
    GraphText g;

    if (setup.deinterlace)
        g.Add("yadif=mode=0:deint=1");

    const StabilizeSetup& st = setup.stabilize;
    if (st.enabled) {
        // Without a transforms file or the vidstab filters, deshake does the work in a single
        // pass.
        if (!st.transformsPath.empty() && HasTwoPassStabilizer())
            g.Add(std::string(kStabilizerFormats)
                  + ",vidstabtransform=input=" + EscapeFilterValue(AbsolutePath(st.transformsPath))
                  + ":smoothing=" + Num(std::clamp(st.smoothing, 1, 1000))
                  + ":optzoom=" + Num(std::clamp(st.optZoom, 0, 2)) + ":relative=1:interpol=bicubic");
        else
            g.Add("deshake");
    }

    // Colour work is per pixel, so it runs on the source before the geometry changes.
    std::vector<std::string> eq;
    // Only settings that differ from neutral are written. Brightness -255..255 maps to -1..1 and
    // contrast -127..127 to 0..2, so a contrast of 64 becomes about 1.504.
    if (setup.brightness != 0)
        eq.push_back("brightness=" + Num(std::clamp(setup.brightness, -255, 255) / 255.0));
    if (setup.contrast != 0)
        eq.push_back("contrast=" + Num(1.0 + std::clamp(setup.contrast, -127, 127) / 127.0));
    if (std::abs(setup.saturation - 1.0) > 1e-9)
        eq.push_back("saturation=" + Num(std::clamp(setup.saturation, 0.0, 2.0)));
    if (!eq.empty())
        g.Add("eq=" + Join(eq, ":"));
    // C++ keeps the sign of the dividend in %, so 360 is added and reduced again: -30 becomes 330,
    // and a full turn becomes 0 and adds no filter.
    const int hue = ((setup.hue % 360) + 360) % 360;
    if (hue != 0)
        g.Add("hue=h=" + Num(hue));
    if (setup.autoContrast)
        g.Add("normalize=independence=0");
    if (setup.autoWhiteBalance)
        g.Add("grayworld");
    if (setup.magicEnhance)
        g.Add("normalize=independence=0:strength=0.6,eq=contrast=1.05:saturation=1.15");
    // The first strength switches the filter on; the other three are only passed along, with
    // negative values raised to 0.
    if (setup.denoise[0] > 0) {
        std::vector<std::string> s;
        const char* names[4] = {"luma_spatial", "chroma_spatial", "luma_tmp", "chroma_tmp"};
        for (int i = 0; i < 4; ++i)
            s.push_back(std::string(names[i]) + "=" + Num(std::max(0.0, setup.denoise[i])));
        g.Add("hqdn3d=" + Join(s, ":"));
    }
    if (setup.sharpen > 0)
        g.Add("unsharp=5:5:" + Num(std::clamp(setup.sharpen * 1.5, 0.0, 5.0)));
    if (!LookFilter(setup.colorLook).empty())
        g.Add(LookFilter(setup.colorLook));
    // Independent of colorLook: when both are set, the second works on the result of the first.
    if (!LookFilter(setup.retroLook).empty())
        g.Add(LookFilter(setup.retroLook));

    // Size of the picture as the geometry leaves it, where the watermark is laid.
    VideoSourceSize shaped = source;
    if (setup.cropWidth > 0 && setup.cropHeight > 0) {
        int x = std::max(0, setup.cropX), y = std::max(0, setup.cropY);
        int w = setup.cropWidth, h = setup.cropHeight;
        if (source.width > 0 && source.height > 0) {
            // The corner stays at least 2 pixels inside the source, and the size is cut to what is
            // left. At x=1000 in a 1920-wide source, a width of 1001 becomes 920.
            x = std::min(x, source.width - 2);
            y = std::min(y, source.height - 2);
            w = std::min(w, source.width - x);
            h = std::min(h, source.height - y);
        }
        // Clearing the lowest bit makes the size even, so 101 becomes 100; the minimum of 2 also
        // covers a requested size of 1. exact=1 keeps crop from rounding these values for
        // subsampled chroma, so they match `shaped`.
        w = std::max(2, w & ~1);
        h = std::max(2, h & ~1);
        g.Add("crop=w=" + Num(w) + ":h=" + Num(h) + ":x=" + Num(x) + ":y=" + Num(y) + ":exact=1");
        // With the source size unknown the crop could not be clipped above, so the shaped size
        // stays unknown and watermarks keep their given coordinates.
        shaped = source.width > 0 && source.height > 0 ? VideoSourceSize{w, h} : VideoSourceSize{};
    }
    // An odd number of quarter turns swaps the sides. The double modulo below also takes negative
    // turns: -1 becomes 3, a counter-clockwise turn.
    if (setup.rotate % 2 != 0)
        std::swap(shaped.width, shaped.height);
    switch (((setup.rotate % 4) + 4) % 4) {
    case 1:
        g.Add("transpose=clock");
        break;
    case 2:
        g.Add("hflip");
        g.Add("vflip");
        break;
    case 3:
        g.Add("transpose=cclock");
        break;
    default:
        break;
    }
    if (setup.flipHorizontal)
        g.Add("hflip");
    if (setup.flipVertical)
        g.Add("vflip");

    // Lens looks depend on where the picture's centre is, so they follow the geometry.
    if (setup.fishEye != 0)
        g.Add("lenscorrection=cx=0.5:cy=0.5:k1=" + Num(std::clamp(setup.fishEye * 10, -1.0, 1.0)) + ":k2=0");
    if (setup.vignette) {
        // Strength and alpha both scale the angle: 1.0 and 255 give the full π/2, 0.5 and 255 give
        // π/4.
        const double angle = M_PI / 2 * std::clamp(setup.vignetteStrength, 0.0, 1.0)
            * std::clamp(setup.vignetteAlpha, 0, 255) / 255.0;
        g.Add("vignette=angle=" + Num(angle) + ":x0=w*" + Num(std::clamp(setup.vignetteX, 0.0, 1.0))
              + ":y0=h*" + Num(std::clamp(setup.vignetteY, 0.0, 1.0)) + ":dither=0");
    }

    // The watermark sits on the picture as the player shows it, unchanged by its effects.
    AddOverlays(g, out, setup.watermarks, "wm", shaped);

    AddFixVertical(g, setup.fixVerticalWidth, setup.fixVerticalHeight);
    AddResize(g, setup.outputWidth, setup.outputHeight, setup.resizeMode);

    // Subtitles and captions are drawn at the output size and on the source timeline.
    AddSubtitles(g, setup.subtitles);
    // Without a `laidOn` size the reference size is ignored, so caption positions and sizes are
    // taken as output pixels.
    AddOverlays(g, out, setup.captions, "cap");

    // The cut restarts timestamps at zero, so it must follow the subtitles, which are looked up by
    // source time.
    AddCut(g, setup.keep, true);

    if (setup.frameRate.num > 0 && setup.frameRate.den > 0)
        g.Add("fps=" + Num(setup.frameRate.num) + "/" + Num(setup.frameRate.den));

    out.description = g.Finish("null");
    return out;
}

std::string CompileAudioEffects(const AudioEffectSetup& setup)
{
    GraphText g;
    const NoiseGateSetup& gate = setup.noiseGate;
    if (gate.enabled) {
        // Decibels to linear amplitude: -40 dB gives 10^(-2) = 0.01. Attack and release below are
        // multiplied by 1000 because agate takes milliseconds.
        const double threshold = std::pow(10.0, std::clamp(gate.thresholdDb, -90.0, 0.0) / 20.0);
        g.Add("agate=threshold=" + Num(threshold)
              + ":attack=" + Num(std::clamp(gate.attack * 1000, 0.01, 9000.0))
              + ":release=" + Num(std::clamp(gate.release * 1000, 0.01, 9000.0))
              + ":range=" + Num(std::clamp(gate.range, 0.0, 1.0)));
    }
    if (std::abs(setup.volume - 1.0) > 1e-9)
        g.Add("volume=" + Num(std::clamp(setup.volume, 0.0, 4.0)));
    if (setup.normalize) {
        // Single-pass loudness normalisation: the same in the player and in conversion. It
        // works at 192 kHz internally, so the stream goes back to its own rate afterwards.
        g.Add("loudnorm=I=-16:TP=-1.5:LRA=11");
        // When an output rate is set, the aformat at the end converts to it, so going back to the
        // source rate first would only resample twice. 48000 stands in for an unknown source rate.
        if (setup.sampleRate <= 0)
            g.Add("aformat=sample_rates=" + Num(setup.sourceSampleRate > 0 ? setup.sourceSampleRate : 48000));
    }
    // The gate and the loudness filter therefore hear the whole stream, including the parts that
    // are cut away.
    AddCut(g, setup.keep, false);
    // Rate and layout through aformat: the resampler it brings in also copes with filters
    // (loudnorm) whose output layout an explicit aresample cannot negotiate.
    std::vector<std::string> format;
    if (setup.sampleRate > 0)
        format.push_back("sample_rates=" + Num(setup.sampleRate));
    if (!setup.channelLayout.empty())
        format.push_back("channel_layouts=" + EscapeFilterValue(setup.channelLayout));
    if (!format.empty())
        g.Add("aformat=" + Join(format, ":"));
    // anull passes the audio through unchanged when no setting added a filter.
    return g.Finish("anull");
}

} // namespace Velmora::Media
