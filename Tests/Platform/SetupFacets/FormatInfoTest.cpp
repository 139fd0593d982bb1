/*
 * Checks the lookups that turn a format id, extension group, layout name or accelerator number
 * into facts about an output, and the property trees a preset builds from its stream settings.
 * Most tests pass literal inputs straight to a lookup, and unknown input is expected to give an
 * empty, null, false or "unknown" answer. The preset test fills one object step by step and reads
 * it back through the string keys. Each test builds its own data, so they can run in any order.
 */
#include "SetupFacets/FormatInfo.h"
#include "PipelineFacets/FilterIds.h"
#include "ProbeAssist/DataHelper.h"
#include "SetupFacets/IPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace Velmora;
using namespace Velmora::Conf;

TEST(FormatInfoTest, ContainerKindsByIdOrDisplayName)
{
    struct Case
    {
        const char* format;
        bool image;
        bool audio;
    };
    // Both flags false means neither kind: video containers, the empty string and an unknown name
    // all end there without an error. Mixed-case rows such as "Png" and "M4A" hold the lookup to
    // ignoring case.
    const Case cases[] = {
        {"jpg", true, false},  {"JPG", true, false}, {"jpeg", true, false},      {"Png", true, false},
        {"tiff", true, false}, {"TIF", true, false}, {"webp", true, false},      {"bmp", true, false},
        {"gif", false, false}, // animated: a video output of its own kind
        {"mp3", false, true},  {"M4A", false, true}, {"wav", false, true},       {"aiff", false, true},
        {"wma", false, true},  {"mka", false, true}, {"ac3", false, true},       {"mp4", false, false},
        {"MKV", false, false}, {"", false, false},   {"nonsense", false, false},
    };
    for (const Case& c : cases) {
        // Adds the format to a failure message; without it a failing row could not be told from
        // the others, since they share the same lines.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(IsImageContainer(c.format), c.image);
        EXPECT_EQ(IsAudioContainer(c.format), c.audio);
    }
}

TEST(FormatInfoTest, InputExtensionsPerGroup)
{
    const auto video = GetSupportedFormatExtensions(IFormatFile::GROUP_ALL_VIDEO);
    const auto audio = GetSupportedFormatExtensions(IFormatFile::GROUP_ALL_AUDIO);
    const auto images = GetSupportedFormatExtensions(IFormatFile::GROUP_ALL_IMAGES);
    // The comparison is exact and case-sensitive, so the extension has to be given in lower case
    // and without a dot.
    auto has = [](const std::vector<std::string>& list, const char* ext) {
        return std::find(list.begin(), list.end(), ext) != list.end();
    };
    EXPECT_TRUE(has(video, "mp4") && has(video, "mkv") && has(video, "vob"));
    EXPECT_TRUE(has(audio, "mp3") && has(audio, "flac") && has(audio, "wav"));
    EXPECT_TRUE(has(images, "jpg") && has(images, "png"));
    // Entries are bare lower-case extensions: "mp4", not ".mp4" or "MP4".
    for (const auto* list : {&video, &audio, &images})
        for (const std::string& ext : *list) {
            EXPECT_EQ(ext.find('.'), std::string::npos) << ext;
            EXPECT_TRUE(std::none_of(ext.begin(), ext.end(), ::isupper)) << ext;
        }
    // A video and an audio extension never overlap, or an input would be classified twice.
    for (const std::string& ext : video)
        EXPECT_FALSE(has(audio, ext.c_str())) << ext;
    EXPECT_TRUE(GetSupportedFormatExtensions("bogus").empty());
    // Searching backwards from position 0 can match only at index 0, so this is a "starts with"
    // test; a tip that begins otherwise gives npos.
    EXPECT_EQ(GetFormatExtentionTip(IFormatFile::GROUP_ALL_IMAGES).rfind("*.jpg", 0), 0u);
}

TEST(FormatInfoTest, AudioTrackLimitFromDataHelper)
{
    // 0 means no audio in the output; a format that takes any number of tracks gives the
    // largest int.
    const long long any = std::numeric_limits<int>::max();
    struct Case
    {
        const char* format;
        long long limit;
    };
    for (const Case& c : {Case{"mp4", any}, Case{"mkv", any}, Case{"flv", 1}, Case{"mp3", 1}, Case{"MP3", 1},
                          Case{"wav", 1}, Case{"jpg", 0}, Case{"png", 0}, Case{"gif", 0}}) {
        SCOPED_TRACE(c.format);
        const DataHelperPtr helper = CreateDataHelper(IPreset::KEY_FORMAT, c.format);
        // Stops here on a null helper, which the next lines would dereference.
        ASSERT_TRUE(helper);
        EXPECT_EQ(helper->GetAudioTrackLimit(), c.limit);
        // The same limit has to be readable in two ways: from the getter and at the path "limits
        // group/audio entry" in the helper's properties.
        const Core::Property* value = helper->GetProperties().FindPath(std::string(IFormatFile::TAG_LIMITS)
                                                                       + "/" + IFormatFile::TAG_LIMITS_AUDIO);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetInt64(), c.limit);
    }
    // An unknown format and an unknown key both give a null helper, so callers have to test the
    // result.
    EXPECT_FALSE(CreateDataHelper(IPreset::KEY_FORMAT, "nonsense"));
    EXPECT_FALSE(CreateDataHelper("other_key", "mp4"));
}

TEST(FormatInfoTest, LayoutRecords)
{
    EXPECT_EQ(LayoutRecord::Find("stereo").channels, 2);
    EXPECT_EQ(LayoutRecord::Find("STEREO").channels, 2);
    // Find also takes aliases and channel counts written as text: "5.1(side)" and "6" both lead to
    // the record "5.1", and "1" leads to "mono".
    EXPECT_EQ(std::string(LayoutRecord::Find("5.1(side)").name), "5.1");
    EXPECT_EQ(std::string(LayoutRecord::Find("6").name), "5.1");
    EXPECT_EQ(std::string(LayoutRecord::Find("1").name), "mono");
    // Input without a match still yields a record, one with the unknown name and 0 channels.
    EXPECT_EQ(std::string(LayoutRecord::Find("").name), IFormatCodecAudio::TAG_CH_LAYOUT_UNKNOWN);
    EXPECT_EQ(std::string(LayoutRecord::Find("99").name), IFormatCodecAudio::TAG_CH_LAYOUT_UNKNOWN);
    EXPECT_EQ(LayoutRecord::Find("weird").channels, 0);
}

TEST(FormatInfoTest, AcceleratorImplNames)
{
    using A = IFormatCodecVideo::AcceleratorType;
    // The casts pin the numeric values, so renumbering the enum fails here. 0 and 5 share one
    // name, while 1 and the out-of-range 42 give an empty string.
    EXPECT_EQ(AcceleratorTypeToImplName(A(0)), "nvenc");
    EXPECT_EQ(AcceleratorTypeToImplName(A(2)), "qsv");
    EXPECT_EQ(AcceleratorTypeToImplName(A(3)), "vaapi");
    EXPECT_EQ(AcceleratorTypeToImplName(A(4)), "amf");
    EXPECT_EQ(AcceleratorTypeToImplName(A(5)), "nvenc");
    EXPECT_EQ(AcceleratorTypeToImplName(A(1)), "");
    EXPECT_EQ(AcceleratorTypeToImplName(A(42)), "");
}

// The stream descriptions are what the preset list reads: check the key paths it uses.
TEST(FormatInfoTest, PresetStreamDescriptions)
{
    boost::intrusive_ptr<Preset> preset(new Preset());
    preset->SetId("p");
    preset->SetFormatId("mp4");
    EXPECT_EQ(preset->GetMuxer(), "mp4");
    EXPECT_EQ(preset->GetFormatName(), "MP4");
    VideoStreamSettings video;
    video.codecId = IFormatCodecVideo::CODEC_ID_H264;
    video.encoder = "libx264";
    video.frameSizeMode = Proc::IResize::FRAME_SIZE_CUSTOM;
    video.width = 640;
    video.height = 480;
    video.resizeMode = Proc::IResize::MODE_UP_TO;
    video.allowedBitrates = {1000000, 2000000};
    preset->SetVideoSettings(video);
    // The sample rate and layout are left unset on purpose: their defaults, -1 and the unknown
    // layout, are checked in the description below.
    AudioStreamSettings audio;
    audio.codecId = IFormatCodecAudio::CODEC_ID_AAC;
    audio.encoder = "aac";
    preset->SetAudioSettings(audio);

    // Video comes first at index 0 and audio second at index 1.
    ASSERT_EQ(preset->GetStreamDescriptionCount(), 2u);
    const Core::Property v = preset->GetStreamDescription(0);
    EXPECT_EQ(v[IPreset::KEY_TYPE_ID].GetString(), IPreset::STREAM_TYPE_VIDEO);
    EXPECT_EQ(v[IPreset::KEY_FILTER_VIDEO_CODEC][IFormatCodec::TAG_CODEC_ID].GetString(), "h264");
    const Core::Property& resize = v[Proc::IFilterResize::CLASS_ID][Proc::IResize::CLASS_ID];
    EXPECT_EQ(resize[Proc::IResize::FRAME_SIZE_MODE].GetString(), Proc::IResize::FRAME_SIZE_CUSTOM);
    EXPECT_EQ(resize[IFormatCodecVideo::TAG_WIDTH].GetInt64(), 640);
    EXPECT_EQ(resize[IFormatCodecVideo::TAG_HEIGHT].GetInt64(), 480);
    EXPECT_EQ(resize[Proc::IResize::MODE].GetString(), Proc::IResize::MODE_UP_TO);

    const Core::Property a = preset->GetStreamDescription(1);
    EXPECT_EQ(a[IPreset::KEY_TYPE_ID].GetString(), IPreset::STREAM_TYPE_AUDIO);
    const Core::Property& resample = a[Proc::IFilterResample::CLASS_ID][Proc::IResample::CLASS_ID];
    EXPECT_EQ(resample[IFormatCodecAudio::TAG_SAMPLE_RATE].GetInt64(), -1);
    EXPECT_EQ(resample[IFormatCodecAudio::TAG_LAYOUT].GetString(), IFormatCodecAudio::TAG_CH_LAYOUT_UNKNOWN);
    // Index 2 equals the count, the first one past the end, and throws instead of returning an
    // empty description.
    EXPECT_THROW(preset->GetStreamDescription(2), std::out_of_range);

    EXPECT_EQ(preset->GetProperties()[IFormatFile::TAG_CONTAINER].GetString(), "mp4");
    EXPECT_EQ(preset->GetAllowedBitrates(), (std::vector<std::int64_t>{1000000, 2000000}));
    EXPECT_FALSE(IsAudioOnlyPreset(PresetPtr(preset)));

    // A clone is independent and starts its own reference count.
    auto clone = preset->Clone();
    // Dropping the video settings leaves the clone with audio alone; the original must still have
    // its video afterwards.
    clone->SetVideoSettings(std::nullopt);
    EXPECT_TRUE(IsAudioOnlyPreset(*clone));
    EXPECT_TRUE(preset->GetVideoSettings());
    // The local handle is the only owner. A count copied along with the other fields could keep
    // the clone alive after its last handle is gone.
    EXPECT_EQ(clone->GetRefCount(), 1);
    EXPECT_FALSE(IsAudioOnlyPreset(PresetPtr()));
}
