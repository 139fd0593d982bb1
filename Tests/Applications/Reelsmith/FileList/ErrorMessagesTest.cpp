// The conversion error texts: which text an item's status and processing error choose.

#include "Applications/Reelsmith/FileList/TranscoderModelGuiErrorReporter.h"

#include "SetupFacets/FormatConstants.h"

#include <QApplication>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Velmora;

namespace {

// Checks which text the error reporter gives for an item in a given state. A case holds the
// status, the error and the media facts of one item; MakeItem turns it into a real data item, the
// reporter turns that into a text, and the test compares the text with the expected start. The
// parameterised test runs this path once per row of the table. The tests after it cover what a row
// cannot express: no item at all, link styling, the drive name, error descriptions and direct
// calls of the inner reporter method. The cases share no item, but the link style is a property of
// the whole application and has to be put back after use.
struct Case
{
    // In the table this becomes the last part of the test's name, so it must be unique there and
    // hold only letters, digits or underscores. Cases built outside the table may leave it empty
    // or use spaces.
    const char* name;
    DataItemStatus status;
    // Kept as a plain number, which MakeItem casts to the error enum; the rows with 0 stand for an
    // item without an error.
    int code;
    // The codec carried by the error itself, not one of the item's streams. It can change the text
    // for one and the same code: code 8 gives the AC3, the MPEG or the general resolution text
    // depending on it.
    std::string codec;
    // Matters for codes whose text suggests switching a feature off: code 12 names NVIDIA with
    // TF_NVIDIA but falls back to the general text with TF_INTEL_2.
    TranscodingFeatures features;
    // Codecs of the input's audio streams, one stream per entry; empty means an input without
    // audio streams.
    std::vector<std::string> audioCodecs;
    QString expectedStart; // empty: the text must be empty
};

// Builds a fresh item for each call, so a test may change the result, as the disk space and detail
// tests do, without touching another case.
std::shared_ptr<DataItem> MakeItem(const Case& c)
{
    auto item = std::make_shared<DataItem>(7, "/tmp/in.mp4", TrimmedPreset());
    item->SetStatus(c.status);
    item->SetProcessingError(Proc::ProcessingError(Proc::TranscodingErrors(c.code), c.codec));
    item->SetTranscodingFeatures(c.features);
    MediaDescription media;
    unsigned int id = 0;
    // Ids count up from 0 in list order, so {AC3, AAC} gives an AC3 stream with id 0 and an AAC
    // stream with id 1. That mix is what separates the "only supported for AC3 input" text from
    // the "could not copy" one.
    for (const auto& codec : c.audioCodecs) {
        ModelStreamInfo s;
        s.kind = ModelStreamInfo::Audio;
        s.streamId = id++;
        s.codecId = codec;
        media.streams.push_back(s);
    }
    item->SetMediaDescription(media);
    // The folder part, /tmp/out, turns up in the expected texts about output folders further down;
    // change both together.
    item->SetDestinationPath("/tmp/out/in.mp4", false);
    return item;
}

const QString OPEN_FAILURE = "Could not open the file.";
const QString RESOLUTION = "This codec does not support the selected resolution. Please choose another "
                           "resolution or a different format.";
// Expected for MPEG-2 with code 8 through the table, and with code 15 only when the inner method
// is called directly.
const QString MPEG_RESOLUTION = "MPEG-1 and MPEG-2 codecs do not support resolutions above 3840x2160.";
// Stops where the link's address begins, so the address and the words after it are not compared.
const QString GENERIC = "Sorry, unknown conversion error occured. Contact <a href='mailto:";
const std::string AC3 = Conf::IFormatCodecAudio::CODEC_ID_AC3;
const std::string AAC = Conf::IFormatCodecAudio::CODEC_ID_AAC;
const std::string MPEG2 = Conf::IFormatCodecVideo::CODEC_ID_MPEG2VIDEO;

// Has no state of its own; it only gives the parameterised test its name and its parameter type.
class ErrorMessages : public testing::TestWithParam<Case>
{};

TEST_P(ErrorMessages, ChoosesTheText)
{
    const Case& c = GetParam();
    const QString text = TranscoderModelGuiErrorReporter::GetErrorMessage(MakeItem(c));
    // Every string starts with an empty one, so a prefix check alone would pass for whatever text
    // came back. Rows that expect silence need this separate check.
    if (c.expectedStart.isEmpty())
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    else
        EXPECT_TRUE(text.startsWith(c.expectedStart)) << text.toStdString();
}

// Neighbouring rows differ in one or two values to show what decides. DIS_FINISHED is silent with
// code 0 but reports an open failure with code 3, so an error counts even in a finished item. Code
// 8 with AC3 gives the copy text for inputs {} and {AC3, AC3}, and the input text for {AC3, AAC}.
// Some conversion errors, such as 9 and 13, are expected to give no text. The disk space row ends
// before the drive name, which depends on the machine.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorMessages,
    testing::Values(
        Case{"Analysing", DIS_ANALYSING, 0, "", TF_NONE, {}, ""},
        Case{"ReadyNoError", DIS_READY, 0, "", TF_NONE, {}, ""},
        Case{"FinishedNoError", DIS_FINISHED, 0, "", TF_NONE, {}, ""},
        Case{"FinishedWithError", DIS_FINISHED, 3, "", TF_NONE, {}, OPEN_FAILURE},
        Case{"ConvertingIsSilent", DIS_CONVERTING, 0, "", TF_NONE, {}, ""},
        Case{"Code11BeatsStatus4", DIS_CONVERSION_ERROR, 11, "", TF_NONE, {}, OPEN_FAILURE},
        Case{"Code15PlainEvenForMpeg2", DIS_READY, 15, MPEG2, TF_NONE, {}, RESOLUTION},
        Case{"CannotOpen", DIS_CANNOT_OPEN, 0, "", TF_NONE, {}, OPEN_FAILURE},
        Case{"Damaged", DIS_UNSUPPORTED, 0, "", TF_NONE, {}, "Sorry, this file is damaged or DRM-protected."},
        Case{"Protected", DIS_PROTECTED, 0, "", TF_NONE, {}, "Warning. This file is copyright protected"},
        Case{"Exporting", DIS_EXPORTING, 0, "", TF_NONE, {}, ""},
        Case{"ExportFailed", DIS_EXPORT_FAILED, 0, "", TF_NONE, {}, "Warning. Cannot export file"},
        Case{"ITunes", DIS_EXPORT_APP_NOT_FOUND, 0, "", TF_NONE, {}, "Warning. Cannot export to iTunes"},
        Case{"Upload",
             DIS_UPLOAD_APP_NOT_FOUND,
             0,
             "",
             TF_NONE,
             {},
             QString::fromUtf8("Warning. Cannot use \"Upload to\u2026\" option, because the Sendloft")},
        Case{"Burn", DIS_BURN_APP_NOT_FOUND, 0, "", TF_NONE, {}, "Warning. Cannot use \"Burn DVD\" option"},
        Case{"Code1",
             DIS_CONVERSION_ERROR,
             1,
             "",
             TF_NONE,
             {},
             "Conversion error. Audio files cannot be converted into image formats."},
        Case{"Code7",
             DIS_CONVERSION_ERROR,
             7,
             "",
             TF_NONE,
             {},
             "Conversion error. Sorry, you cannot convert file without audio"},
        Case{"Ac3NoAudio",
             DIS_CONVERSION_ERROR,
             8,
             AC3,
             TF_NONE,
             {},
             "Conversion error: could not copy the AC3 audio stream."},
        Case{"Ac3AllAc3",
             DIS_CONVERSION_ERROR,
             8,
             AC3,
             TF_NONE,
             {AC3, AC3},
             "Conversion error: could not copy the AC3"},
        Case{"Ac3Mixed",
             DIS_CONVERSION_ERROR,
             8,
             AC3,
             TF_NONE,
             {AC3, AAC},
             "Conversion error: output AC3 audio codec is only supported for AC3 input."},
        Case{"Code8Mpeg2", DIS_CONVERSION_ERROR, 8, MPEG2, TF_NONE, {}, MPEG_RESOLUTION},
        Case{"Code8Other", DIS_CONVERSION_ERROR, 8, "h264", TF_NONE, {}, RESOLUTION},
        Case{"AmrNb",
             DIS_CONVERSION_ERROR,
             10,
             Conf::IFormatCodecAudio::CODEC_ID_AMR_NB,
             TF_NONE,
             {},
             "The selected audio codec is not supported."},
        Case{"Code10Other",
             DIS_CONVERSION_ERROR,
             10,
             "mp3",
             TF_NONE,
             {},
             "The selected codec is not supported."},
        Case{"Nvidia",
             DIS_CONVERSION_ERROR,
             12,
             "",
             TF_NVIDIA,
             {},
             "Sorry, an unknown conversion error has occurred. Try disabling NVIDIA"},
        Case{"Intel",
             DIS_CONVERSION_ERROR,
             21,
             "",
             TF_INTEL,
             {},
             "Sorry, an unknown conversion error has occurred. Try disabling Intel&reg;"},
        Case{"SecondIntelIsGeneric", DIS_CONVERSION_ERROR, 12, "", TF_INTEL_2, {}, GENERIC},
        Case{"AmdIsGeneric", DIS_CONVERSION_ERROR, 25, "", TF_AMD, {}, GENERIC},
        Case{"Swiftpass",
             DIS_CONVERSION_ERROR,
             24,
             "",
             TF_SWIFTPASS,
             {},
             "Conversion error. Please uncheck the \"Enable Swiftpass"},
        Case{"DiskSpace",
             DIS_CONVERSION_ERROR,
             22,
             "",
             TF_NONE,
             {},
             "Conversion error. The files could not be converted because there is not enough disk space on "
             "drive "},
        Case{"Code26", DIS_CONVERSION_ERROR, 26, "", TF_NONE, {}, "Sorry, this file is copyright protected"},
        Case{"Code29",
             DIS_CONVERSION_ERROR,
             29,
             "",
             TF_NONE,
             {},
             "Can't join files with multiple audio tracks."},
        Case{"Code32",
             DIS_CONVERSION_ERROR,
             32,
             "",
             TF_NONE,
             {},
             "Please select two or more files for joining"},
        Case{"Code33", DIS_CONVERSION_ERROR, 33, "", TF_NONE, {}, "Can not create output file"},
        Case{"Code36", DIS_CONVERSION_ERROR, 36, "", TF_NONE, {}, "The input file is corrupted or missing"},
        Case{"Code37", DIS_CONVERSION_ERROR, 37, "", TF_NONE, {}, "The input file is corrupted or missing"},
        Case{"Code9Empty", DIS_CONVERSION_ERROR, 9, "", TF_NONE, {}, ""},
        Case{"Code13Empty", DIS_CONVERSION_ERROR, 13, "", TF_NONE, {}, ""},
        Case{"Code14Empty", DIS_CONVERSION_ERROR, 14, "", TF_NONE, {}, ""},
        Case{"Code16Empty", DIS_CONVERSION_ERROR, 16, "", TF_NONE, {}, ""},
        Case{"Code35Empty", DIS_CONVERSION_ERROR, 35, "", TF_NONE, {}, ""},
        Case{"Code38Empty", DIS_CONVERSION_ERROR, 38, "", TF_NONE, {}, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Both entry points must accept an empty pointer, since neither call has an item to read a status
// or error from.
TEST(ErrorMessagesDetails, NoItemGivesEmptyText)
{
    EXPECT_TRUE(TranscoderModelGuiErrorReporter::GetErrorMessage(ItemStatePtr()).isEmpty());
    EXPECT_TRUE(TranscoderModelGuiErrorReporter::GetTranscodingErrorMessage(ItemStatePtr()).isEmpty());
}

TEST(ErrorMessagesDetails, LinkStyleFillsEveryLink)
{
    // The property belongs to the application object and would stay set for tests that run later
    // in the same process.
    qApp->setProperty("linkStyle", "color: #123456;");
    const Case open{"", DIS_CANNOT_OPEN, 0, "", TF_NONE, {}, ""};
    const QString text = TranscoderModelGuiErrorReporter::GetErrorMessage(MakeItem(open));
    // The open failure text holds two links, and each must receive the style; a count of 1 would
    // mean that one was left unstyled.
    EXPECT_EQ(text.count("style=\"color: #123456;\""), 2) << text.toStdString();
    // A placeholder still in the text would mean that an argument was not filled in.
    EXPECT_FALSE(text.contains("%1") || text.contains("%2"));

    const Case itunes{"", DIS_EXPORT_APP_NOT_FOUND, 0, "", TF_NONE, {}, ""};
    EXPECT_TRUE(TranscoderModelGuiErrorReporter::GetErrorMessage(MakeItem(itunes))
                    .contains("'  style=\"color: #123456;\">install it</a>"));
    // An invalid value removes the dynamic property. The checks above are EXPECT, not ASSERT, so a
    // failing one still reaches this line.
    qApp->setProperty("linkStyle", QVariant());
}

TEST(ErrorMessagesDetails, DiskSpaceNamesTheVolumeOfAFolderNotMadeYet)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Case full{"", DIS_CONVERSION_ERROR, 22, "", TF_NONE, {}, ""};
    const auto item = MakeItem(full);
    // Replaces the path set by MakeItem. Only the temporary folder exists, none of the three
    // folders below it, so the drive can be found only by way of a parent that exists.
    item->SetDestinationPath(dir.filePath("not/made/yet/in.mp4").toStdString(), false);
    const QString volume = QStorageInfo(dir.path()).displayName();
    ASSERT_FALSE(volume.isEmpty());
    // The text is markup, so the name is expected escaped. The full stop and space after it make
    // sure the name is matched to its end.
    EXPECT_TRUE(TranscoderModelGuiErrorReporter::GetErrorMessage(item).contains(
        "disk space on drive " + volume.toHtmlEscaped() + ". "))
        << TranscoderModelGuiErrorReporter::GetErrorMessage(item).toStdString();
}

// Causes found when the item was added or converted are named in every state, with what the
// error carries: the picture's size and the limit, the encoder, the folder.
TEST(ErrorMessagesDetails, TheCauseIsNamedWithItsDetails)
{
    // Adds what Case lacks: the description an error carries, from which details such as picture
    // sizes come.
    struct Detail
    {
        const char* name;
        DataItemStatus status;
        Proc::TranscodingErrors code;
        std::string codec;
        std::string description;
        QString expected;
    };
    // The last argument of the picture description tells which limit was passed. With false it is
    // a pixel count: 16000 × 16000 is 256 million pixels, over 120 million. With true it is a side
    // length: 20000 × 100 is only 2 million pixels, but 20000 is over 16384.
    const Detail cases[] = {
        {"picture pixels", DIS_UNSUPPORTED, Proc::PICTURE_TOO_LARGE, "",
         Proc::PictureTooLargeDescription(16000, 16000, 120000000, false),
         QString::fromUtf8("This picture is too large to open: 16000 \u00d7 16000 pixels (256 megapixels). "
                           "Pictures of up to 120 megapixels can be opened.")},
        {"picture side", DIS_UNSUPPORTED, Proc::PICTURE_TOO_LARGE, "",
         Proc::PictureTooLargeDescription(20000, 100, 16384, true),
         QString::fromUtf8(
             "This picture is too large to open: 20000 \u00d7 100 pixels. Pictures and videos of "
             "up to 16384 pixels on a side can be opened.")},
        {"unreadable", DIS_CANNOT_OPEN, Proc::INPUT_NOT_READABLE, "", "open input: Permission denied",
         "Cannot read: permission denied."},
        {"folder removed", DIS_CONVERSION_ERROR, Proc::OUTPUT_FOLDER_REMOVED, "", "",
         "The output folder was removed: /tmp/out."},
        {"read-only folder", DIS_CONVERSION_ERROR, Proc::OUTPUT_READ_ONLY, "",
         "create output file: Read-only",
         "Can not create output file: the output folder /tmp/out is on a read-only file system."},
        {"output replaced", DIS_CONVERSION_ERROR, Proc::OUTPUT_FILE_REPLACED, "",
         "check output file: replaced",
         "Can not create output file: another file took the place of the file being written in /tmp/out."},
        {"encoder missing", DIS_CONVERSION_ERROR, Proc::ALL_ENCODERS_DISABLED, "mp3", "no encoder libmp3lame",
         "The selected codec is not supported. Please choose a different codec. This system has no MP3 "
         "encoder."},
    };
    for (const Detail& d : cases) {
        // All cases run inside one test, so the trace tells which one failed, and the loop goes on
        // to the rest.
        SCOPED_TRACE(d.name);
        auto item = MakeItem(Case{d.name, d.status, 0, "", TF_NONE, {}, ""});
        // Replaces the error with code 0 that MakeItem set, as a Case has no place for a
        // description.
        item->SetProcessingError(Proc::ProcessingError(d.code, d.codec, d.description));
        const QString text = TranscoderModelGuiErrorReporter::GetErrorMessage(item);
        EXPECT_TRUE(text.startsWith(d.expected)) << text.toStdString();
    }
}

// The outer method answers code 11 with the open failure text even for a conversion error, as the
// table shows. The inner method has its own texts for 11 and 15, which are reached here by calling
// it directly.
TEST(ErrorMessagesDetails, DirectCallKeepsCodes11And15)
{
    const Case c11{"", DIS_CONVERSION_ERROR, 11, "", TF_NONE, {}, ""};
    EXPECT_EQ(TranscoderModelGuiErrorReporter::GetTranscodingErrorMessage(MakeItem(c11)),
              "Sorry, this file format is unsupported and cannot be converted.");
    const Case c15{"", DIS_CONVERSION_ERROR, 15, MPEG2, TF_NONE, {}, ""};
    EXPECT_TRUE(TranscoderModelGuiErrorReporter::GetTranscodingErrorMessage(MakeItem(c15))
                    .startsWith(MPEG_RESOLUTION));
}

} // namespace
