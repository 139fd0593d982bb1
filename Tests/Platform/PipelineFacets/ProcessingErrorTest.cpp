/*
 * Checks the numeric error codes with their names and descriptions, the value and exception types
 * that carry them, the text form of times, and a picture size message that is parsed back into its
 * numbers. The tests share no state and can run in any order. The code table is written out with
 * literal numbers, so renumbering or renaming an error fails here.
 */
#include "PipelineFacets/ProcessingError.h"
#include "PipelineFacets/TimeFormat.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace Velmora::Proc;

// The codes and names every report and usage event relies on.
TEST(ProcessingErrorTest, CodeTableIsComplete)
{
    // Rows are compared by position with KnownTranscodingErrors, so a new code needs its row at
    // the same place in both. The numbers 19 and 20 are not in use.
    const std::pair<int, const char*> expected[] = {
        {1, "NO_ELIGIBLE_STREAMS"},
        {2, "UNSUPPORTED_MEDIA_TYPE"},
        {3, "DATAHELPER_UNAVAILABLE"},
        {4, "UNSUPPORTED_STREAM_TYPE_BY_FORMAT"},
        {5, "TOO_MANY_STREAMS_FOR_FORMAT"},
        {6, "UNSUPPORTED_CODEC_BY_FORMAT"},
        {7, "NO_INPUT_AUDIO_STREAM_FOR_AUDIO_PRESET"},
        {8, "ENCODER_NOT_EXISTS"},
        {9, "DECODER_NOT_EXISTS"},
        {10, "ALL_ENCODERS_DISABLED"},
        {11, "ALL_DECODERS_DISABLED"},
        {12, "NEED_TO_DISABLE_IM_ACCELERATION"},
        {13, "MUXER_NOT_EXISTS"},
        {14, "ALL_MUXERS_DISABLED"},
        {15, "UNSUPPORTED_RESOLUTION"},
        {16, "TARGET_AREA_BEYOND_FRAME"},
        {17, "SOURCE_FRAME_TOO_SMALL"},
        {18, "INVALID_FRAME_PARAMETERS"},
        {21, "TRANSCODING_EXCEPTION"},
        {22, "NOT_ENOUGH_DISK_SPACE"},
        {23, "IPC_ERROR"},
        {24, "INTERNAL_ERROR"},
        {25, "OPERATION_ABORTED"},
        {26, "COPY_PROTECTED_MEDIA"},
        {27, "INCONSISTENT_VIDEO_STREAMS_FOR_JOIN"},
        {28, "INCONSISTENT_AUDIO_STREAMS_FOR_JOIN"},
        {29, "AUDIO_STREAM_SELECTION_DEFICIT_FOR_JOIN"},
        {30, "NO_VIDEO_STREAMS_FOR_VIDEO_JOIN"},
        {31, "NO_AUDIO_STREAMS_FOR_AUDIO_JOIN"},
        {32, "NOT_ENOUGH_FILES_FOR_JOIN"},
        {33, "CAN_NOT_CREATE_OUTPUT_FILE"},
        {34, "MEMORY_ENCODER_NOT_ENOUGH"},
        {35, "MEMORY_FILTER_NOT_ENOUGH"},
        {36, "SOURCE_FILE_IO_ERROR"},
        {37, "CANT_OPEN_FILE"},
        {38, "FORMAT_DISABLED"},
        {39, "UNKNOWN_FORMAT"},
        {40, "STREAM_INFO_NOT_FOUND"},
        {41, "DURATION_NOT_FOUND"},
        {42, "EXTRACTOR_PIPE_CRASHED"},
        {43, "INCORRECT_FILE_PATH"},
        {44, "PICTURE_TOO_LARGE"},
        {45, "INPUT_NOT_READABLE"},
        {46, "OUTPUT_FOLDER_REMOVED"},
        {47, "OUTPUT_READ_ONLY"},
        {48, "OUTPUT_FILE_REPLACED"},
        {49, "INPUT_REPLACED"},
    };
    int count = 0;
    const int* known = KnownTranscodingErrors(&count);
    // Must stop the test on a mismatch, because the loop indexes both arrays up to `count`.
    ASSERT_EQ(count, int(std::size(expected)));
    std::set<std::string> descriptions;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(expected[i].second);
        EXPECT_EQ(known[i], expected[i].first);
        EXPECT_EQ(TranscodingErrorName(expected[i].first), expected[i].second);
        const std::string description = TranscodingErrorDescription(expected[i].first);
        EXPECT_FALSE(description.empty());
        // insert reports false for a text already in the set, so two codes cannot share a
        // description.
        EXPECT_TRUE(descriptions.insert(description).second) << "description used twice";
    }
    // Both sides of the range, the gap inside it and a negative number: an unknown code has an
    // empty name.
    for (int unknown : {0, 19, 20, 50, -1}) {
        EXPECT_EQ(TranscodingErrorName(unknown), "");
    }
    // Code 0 stands for no error and has no text, while an unknown code gets one that shows its
    // number.
    EXPECT_EQ(TranscodingErrorDescription(0), "");
    EXPECT_EQ(TranscodingErrorDescription(99), "Unknown error 99");
}

TEST(ProcessingErrorTest, ValueCarriesCodeCodecAndDescription)
{
    const ProcessingError none;
    EXPECT_EQ(none.GetErrorCode(), 0);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.GetErrorDescription(), "");

    const ProcessingError ac3(ENCODER_NOT_EXISTS, "ac3");
    EXPECT_EQ(ac3.GetErrorCode(), 8);
    EXPECT_EQ(ac3.GetCodecID(), "ac3");
    EXPECT_TRUE(ac3);
    // Without a text of its own, an error describes itself by its code; the next check shows that
    // a given text takes precedence.
    EXPECT_EQ(ac3.GetErrorDescription(), TranscodingErrorDescription(8));
    EXPECT_EQ(ProcessingError(INCORRECT_FILE_PATH, "", "path has Cyrillic letters").GetErrorDescription(),
              "path has Cyrillic letters");
    // The codec counts in comparisons, even when the codes match.
    EXPECT_NE(ac3, ProcessingError(ENCODER_NOT_EXISTS, "aac"));
}

TEST(ProcessingErrorTest, ProcExceptionCarriesTheError)
{
    try {
        // The macro throws a type derived from ProcException, so the handler has to catch by
        // reference to keep the whole object.
        BOOST_THROW_EXCEPTION(ProcException(ProcessingError(NOT_ENOUGH_DISK_SPACE)));
    } catch (const ProcException& e) {
        EXPECT_EQ(e.GetError().GetErrorCode(), NOT_ENOUGH_DISK_SPACE);
        EXPECT_STREQ(e.what(), "Not enough disk space");
    }
    // An exception made from text alone gets the general TRANSCODING_EXCEPTION code and keeps the
    // text as its description.
    const ProcException plain("worker died");
    EXPECT_EQ(plain.GetError().GetErrorCode(), TRANSCODING_EXCEPTION);
    EXPECT_EQ(plain.GetError().GetErrorDescription(), "worker died");
}

TEST(ProcessingErrorTest, TimeToString)
{
    EXPECT_EQ(T2S(0), "00:00:00.000");
    // Input is in microseconds, and the rest below a millisecond is cut off, not rounded: 1.5 ms
    // shows as 001.
    EXPECT_EQ(T2S(1500), "00:00:00.001");
    // 3723.004 s is 3600 + 120 + 3.004, so one hour, two minutes and 3.004 seconds.
    EXPECT_EQ(T2S(3723004000LL), "01:02:03.004");
    EXPECT_EQ(T2S(-2000000), "-00:00:02.000");
    // Hours do not wrap into days and may take more than two digits.
    EXPECT_EQ(T2S(360000LL * 1000000), "100:00:00.000");
    // The smallest value has no positive counterpart in 64 bits, so simply flipping the sign would
    // overflow. Only a non-empty text is asked for.
    EXPECT_FALSE(T2S(INT64_MIN).empty());
}

TEST(ProcessingErrorTest, APictureTooLargeDescriptionReadsBack)
{
    long long width = 0, height = 0, limit = 0;
    bool perSide = false;
    ASSERT_TRUE(Velmora::Proc::ParsePictureTooLarge(
        Velmora::Proc::PictureTooLargeDescription(16000, 16000, 120000000, false), width, height, limit,
        perSide));
    // With perSide false the limit is for the whole picture: 16000 x 16000 is 256000000 pixels,
    // above 120000000.
    EXPECT_EQ(std::tuple(width, height, limit, perSide), std::tuple(16000LL, 16000LL, 120000000LL, false));
    ASSERT_TRUE(Velmora::Proc::ParsePictureTooLarge(
        Velmora::Proc::PictureTooLargeDescription(20000, 90, 16384, true), width, height, limit, perSide));
    // With perSide true the limit is for one side: 20000 exceeds 16384, though the picture has
    // only 1800000 pixels.
    EXPECT_EQ(std::tuple(width, height, limit, perSide), std::tuple(20000LL, 90LL, 16384LL, true));
    // Similar wording is not enough: an empty text, one that names no limit and one with extra
    // words at the end are all refused.
    for (const char* other :
         {"", "picture size 16000x16000 is too large", "picture size 1x1 is larger than 5 pixels and more"})
        EXPECT_FALSE(Velmora::Proc::ParsePictureTooLarge(other, width, height, limit, perSide)) << other;
}
