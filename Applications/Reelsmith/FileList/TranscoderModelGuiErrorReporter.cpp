/*
 * Turns the error kept in an item's state into the translated rich text shown to the user.
 * GetErrorMessage first answers error codes whose cause holds in any state, then goes by the
 * item's status, and for a failed conversion hands over to GetTranscodingErrorMessage, which goes
 * by the code alone. The helpers above them build the longer texts from the item's streams, its
 * destination and the details in the error. An empty string means there is nothing to show.
 */
#include "TranscoderModelGuiErrorReporter.h"

#include "ProgramShell/Application.h"
#include "SetupFacets/FormatConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QVariant>

namespace Velmora {
namespace {

// Free functions have no tr() of their own, so the texts are looked up in the QObject context. The
// English text is the key: changing a letter of it loses its translations, and the English text is
// then shown.
QString Tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// Empty without an application object or when the property is not set; the links then get an empty
// style attribute.
QString LinkStyle()
{
    return QCoreApplication::instance() ? qApp->property("linkStyle").toString() : QString();
}

// Escaped because SupportLink puts it into markup twice, in the link target and as the visible
// text. Empty when there is no application or no customization manager.
QString SupportAddress()
{
    if (auto* app = App::Application::Instance())
        if (auto customization = app->GetCustomizationManager())
            return QString::fromStdString(customization->GetSupportEmailAddress()).toHtmlEscaped();
    return QString();
}

// Escaped because it goes into an href attribute, where an ampersand between query parameters has
// to be written as an entity.
QString Url(int key)
{
    if (auto* app = App::Application::Instance())
        return app->GetUrl(key).toHtmlEscaped();
    return QString();
}

// The anchor to the support address; `placeholder` receives the link style later.
QString SupportLink(const QString& placeholder)
{
    // The caller passes the marker that its own arg() call fills with the style: "%2" where %1 is
    // already taken by a page address or a drive name, "%1" where the style is the only value.
    const QString address = SupportAddress();
    return "<a href='mailto:" + address + "' style=\"" + placeholder + "\">" + address + "</a>";
}

QString OpenFailureText(const QString& style)
{
    // The marker %2 stands twice in the joined text, in the formats page link and in the support
    // link, and the one style value fills both. The support link has to be appended before arg()
    // runs, or its marker would stay in the text.
    return (Tr("Could not open the file. The file may be damaged or encoded using an unsupported "
               "codec. Please see <a href=\"%1\" style=\"%2\">our supported formats page</a> to make "
               "sure that the video codec is supported and try again. If you continue to receive "
               "this error, please contact ")
            + SupportLink("%2") + ".")
        .arg(Url(URL_SUPPORTED_FORMATS), style);
}

QString ResolutionText(const std::string& codec)
{
    // Only these two codecs get the text that names the size limit; any other codec ID, an empty
    // one included, gets the general text.
    if (codec == Conf::IFormatCodecVideo::CODEC_ID_MPEG1VIDEO
        || codec == Conf::IFormatCodecVideo::CODEC_ID_MPEG2VIDEO)
        return Tr("MPEG-1 and MPEG-2 codecs do not support resolutions above 3840x2160. Please "
                  "select a lower resolution or a different format.");
    return Tr("This codec does not support the selected resolution. Please choose another "
              "resolution or a different format.");
}

QString Ac3Text(const ItemState& item, const std::string& codec)
{
    // The error code behind this text can also come with another codec, and the cause told is then
    // the resolution.
    if (codec != Conf::IFormatCodecAudio::CODEC_ID_AC3)
        return ResolutionText(codec);
    // One audio stream that is not AC3 is enough for the first text: an item with an AC3 and an
    // AAC track gets it. An item with AC3 tracks only, or with no audio stream, gets the text
    // about the failed copy below.
    for (const auto& stream : item.Streams(ModelStreamInfo::Audio))
        if (stream.GetCodecId() != Conf::IFormatCodecAudio::CODEC_ID_AC3)
            return Tr("Conversion error: output AC3 audio codec is only supported for AC3 input. "
                      "Please select a different output audio codec.");
    return Tr("Conversion error: could not copy the AC3 audio stream. Please select a different "
              "output audio codec.");
}

QString AccelerationHint(TranscodingFeatures features, const QString& style)
{
    QString text;
    // The value is compared whole, so anything but exactly one of these three features gets the
    // general text without a hint.
    switch (features) {
    case TF_NVIDIA:
        text = Tr("Sorry, an unknown conversion error has occurred. Try disabling NVIDIA GPU "
                  "acceleration or updating your NVIDIA driver. If you continue to receive this "
                  "error, please contact ")
            + SupportLink("%1") + ".";
        break;
    case TF_INTEL:
        text = Tr("Sorry, an unknown conversion error has occurred. Try disabling Intel&reg; HD "
                  "Graphics acceleration. If you continue to receive this error, please contact ")
            + SupportLink("%1") + ".";
        break;
    case TF_SWIFTPASS:
        text = Tr("Conversion error. Please uncheck the \"Enable Swiftpass conversion\" option in "
                  "Preferences and try again. If you continue to see this error, contact ")
            + SupportLink("%1") + ".";
        break;
    default:
        text = Tr("Sorry, unknown conversion error occured. Contact ") + SupportLink("%1") + Tr(", please.");
        break;
    }
    // Fills the marker that SupportLink left in each branch; a new branch needs a %1 for the style
    // as well.
    return text.arg(style);
}

// Display name of the volume that holds `path` (empty when it cannot be found).
QString VolumeName(const std::string& path)
{
    // The output folder may not exist yet: the nearest existing folder above it is on the
    // same volume.
    QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    // For /media/disk/new/sub/clip.mp4 where only /media/disk exists, the folder goes from
    // /media/disk/new/sub to /media/disk/new and then to /media/disk, whose volume is asked for
    // its name.
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return QString();
    // A volume without a name gives its root path here, so the user can still tell which drive is
    // full.
    QString name = storage.displayName();
    return name.toHtmlEscaped();
}

QString DiskSpaceText(const ItemState& item, const QString& style)
{
    // Both values go into a single arg() call, which replaces the markers in one pass. With two
    // chained calls, a volume named "Data%2" would have part of its name replaced by the style.
    return (Tr("Conversion error. The files could not be converted because there is not enough "
               "disk space on drive %1. If you need assistance, please contact ")
            + SupportLink("%2") + ".")
        .arg(VolumeName(item.destination), style);
}

QString PictureTooLargeText(const Proc::ProcessingError& error)
{
    long long width = 0, height = 0, limit = 0;
    bool perSide = false;
    // The numbers travel inside the error's description text. When they cannot be read from it,
    // the message does without them.
    if (!Proc::ParsePictureTooLarge(error.GetErrorDescription(), width, height, limit, perSide))
        return Tr("This picture is too large to open.");
    // Here the limit is a length in pixels that applies to each side; in the text below it is a
    // pixel count for the whole picture. Chained arg() calls work in both, as a formatted number
    // cannot contain a marker.
    if (perSide)
        return Tr("This picture is too large to open: %1 \u00d7 %2 pixels. Pictures and videos of up to %3 "
                  "pixels on a side can be opened.")
            .arg(width)
            .arg(height)
            .arg(limit);
    // Megapixels are the pixel count divided by a million and rounded to a whole number: 20000 by
    // 15000 is 300000000 pixels, shown as 300, and a limit of 250000000 is shown as 250. The
    // product is taken in double, so large sides cannot overflow an integer.
    return Tr("This picture is too large to open: %1 \u00d7 %2 pixels (%3 megapixels). Pictures of up to %4 "
              "megapixels can be opened.")
        .arg(width)
        .arg(height)
        .arg(double(width) * double(height) / 1e6, 0, 'f', 0)
        .arg(double(limit) / 1e6, 0, 'f', 0);
}

// The folder is taken from the destination file's path, so /videos/out/clip.mp4 gives /videos/out.
// It is escaped because folder names may contain characters that rich text would read as markup.
QString OutputFolder(const ItemState& item)
{
    return QDir::toNativeSeparators(QFileInfo(QString::fromStdString(item.destination)).absolutePath())
        .toHtmlEscaped();
}

QString OutputFolderRemovedText(const ItemState& item)
{
    return Tr("The output folder was removed: %1. Choose an existing output folder and convert again.")
        .arg(OutputFolder(item));
}

} // namespace

// State() is called once, so the code, the status and the features in one message come from the
// same state object.
QString TranscoderModelGuiErrorReporter::GetErrorMessage(const std::shared_ptr<const DataItem>& item)
{
    return item ? GetErrorMessage(item->State()) : QString();
}

QString
TranscoderModelGuiErrorReporter::GetTranscodingErrorMessage(const std::shared_ptr<const DataItem>& item)
{
    return item ? GetTranscodingErrorMessage(item->State()) : QString();
}

QString TranscoderModelGuiErrorReporter::GetErrorMessage(const ItemStatePtr& item)
{
    if (!item)
        return QString();
    const Proc::ProcessingError& error = item->error;
    const QString style = LinkStyle();
    const int code = error.GetErrorCode();
    // The codes tested from here to the switch win over the status: a failed conversion with one
    // of them gets its text here and does not reach GetTranscodingErrorMessage.
    if (code == Proc::ALL_DECODERS_DISABLED)
        return OpenFailureText(style);
    if (code == Proc::UNSUPPORTED_RESOLUTION)
        return Tr("This codec does not support the selected resolution. Please choose another "
                  "resolution or a different format.");
    // Causes that hold whatever the item's state: found when it was added or converted.
    if (code == Proc::PICTURE_TOO_LARGE)
        return PictureTooLargeText(error);
    if (code == Proc::INPUT_NOT_READABLE)
        return Tr("Cannot read: permission denied. Make the file readable for your account, then add it "
                  "again.");
    // The variant that names the file has to be tested first; the plain one below takes the same
    // code when the error carries no file.
    if (code == Proc::INPUT_REPLACED && !error.GetFile().empty())
        return Tr("The file %1 was replaced since it was added: add it again.")
            .arg(QDir::toNativeSeparators(QString::fromStdString(error.GetFile())).toHtmlEscaped());
    if (code == Proc::INPUT_REPLACED)
        return Tr("The file was replaced since it was added: add it again.");
    if (code == Proc::OUTPUT_FOLDER_REMOVED)
        return OutputFolderRemovedText(*item);
    if (code == Proc::OUTPUT_READ_ONLY)
        return Tr("Can not create output file: the output folder %1 is on a read-only file system. Choose "
                  "another output folder and convert again.")
            .arg(OutputFolder(*item));
    if (code == Proc::OUTPUT_FILE_REPLACED)
        return Tr("Can not create output file: another file took the place of the file being written in %1. "
                  "That file was left as it is; convert again.")
            .arg(OutputFolder(*item));

    // Reached only with a code that none of the tests above answered.
    switch (item->status) {
    case DIS_READY:
    case DIS_FINISHED:
        // An item that is ready or finished normally has code 0 and no message; any other code
        // left at this point is reported as a failure to open the file.
        return code != 0 ? OpenFailureText(style) : QString();
    case DIS_CONVERSION_ERROR:
        return GetTranscodingErrorMessage(item);
    case DIS_CANNOT_OPEN:
        return OpenFailureText(style);
    case DIS_UNSUPPORTED:
        return Tr("Sorry, this file is damaged or DRM-protected.");
    case DIS_PROTECTED:
        return Tr("Warning. This file is copyright protected and cannot be converted.");
    case DIS_EXPORT_FAILED:
        return Tr("Warning. Cannot export file");
    case DIS_EXPORT_APP_NOT_FOUND:
        return Tr("Warning. Cannot export to iTunes because the iTunes application cannot be "
                  "found. Please <a href='%1'  style=\"%2\">install it</a> first.")
            .arg(Url(URL_ITUNES_DOWNLOAD), style);
    case DIS_UPLOAD_APP_NOT_FOUND:
        return Tr("Warning. Cannot use \"Upload to\u2026\" option, because the Sendloft application "
                  "cannot be found.");
    case DIS_BURN_APP_NOT_FOUND:
        return Tr("Warning. Cannot use \"Burn DVD\" option, because the Discforge application "
                  "cannot be found.");
    // Any other status gives no message, even when the error holds a code.
    default:
        return QString();
    }
}

// The item's status is not looked at, so a caller that asks directly gets the text for the code
// whatever state the item is in.
QString TranscoderModelGuiErrorReporter::GetTranscodingErrorMessage(const ItemStatePtr& item)
{
    if (!item)
        return QString();
    const Proc::ProcessingError& error = item->error;
    const TranscodingFeatures features = item->features;
    const QString style = LinkStyle();
    // The cases are the numeric values of the error codes, so renumbering the codes would silently
    // attach these texts to the wrong errors.
    switch (int(error.GetErrorCode())) {
    case 1:
        return Tr("Conversion error. Audio files cannot be converted into image formats.");
    case 2:
        return Tr("Conversion error. Invalid preset settings: unsupported stream type.");
    case 3:
        return Tr("Conversion error. Invalid preset settings.");
    case 4:
        return Tr("Conversion error. Invalid preset settings: stream type is not supported by the "
                  "specified format.");
    case 5:
        return Tr("Conversion error. Invalid preset settings: too many streams for specified format.");
    case 6:
        return Tr("Conversion error. Invalid preset settings: unsupported codec for specified format.");
    case 7:
        return Tr("Conversion error. Sorry, you cannot convert file without audio stream to audio "
                  "format.");
    case 8:
        return Ac3Text(*item, error.GetCodecID());
    // The sentence about the missing encoder starts with a space so that it can follow either text
    // below. A codec ID of "hevc" adds "This system has no HEVC encoder."; without an ID nothing
    // is added.
    case 10: {
        // The codec's encoder is missing from this system: named when known.
        const QString missing = error.GetCodecID().empty() ? QString()
                                                           : " "
                + Tr("This system has no %1 encoder.")
                      .arg(QString::fromStdString(error.GetCodecID()).toUpper());
        // This codec gets a text that speaks of the audio codec; the others share one that fits
        // audio and video alike.
        if (error.GetCodecID() == Conf::IFormatCodecAudio::CODEC_ID_AMR_NB)
            return Tr("The selected audio codec is not supported. Please choose a different audio codec.")
                + missing;
        return Tr("The selected codec is not supported. Please choose a different codec.") + missing;
    }
    case 11:
        return Tr("Sorry, this file format is unsupported and cannot be converted.");
    case 12:
    case 21:
    case 23:
    case 24:
    case 25:
        // These codes say too little about the cause, so the advice depends on the acceleration
        // feature the item's state records.
        return AccelerationHint(features, style);
    case 15:
        return ResolutionText(error.GetCodecID());
    case 22:
        // Needs the whole item, as the drive is found from its destination path.
        return DiskSpaceText(*item, style);
    case 26:
        return Tr("Sorry, this file is copyright protected and cannot be converted.");
    case 27:
        return Tr("The specified files cannot be joined, as some files are missing a video stream. "
                  "Please make sure that all files contain a video stream or select an audio preset.");
    case 28:
        return Tr("The specified files cannot be joined, as some files are missing an audio stream. "
                  "Please make sure that all files contain an audio stream or select \"No audio\" "
                  "for all of the files.");
    case 29:
        return Tr("Can't join files with multiple audio tracks. Please select one audio track for "
                  "each file. If you have audio tracks in different languages, check that the "
                  "language matches for each file.");
    case 30:
        return Tr("Files without a video stream cannot be joined into a video format.");
    case 31:
        return Tr("Files without an audio stream cannot be joined into an audio format.");
    case 32:
        return Tr("Please select two or more files for joining");
    case 33:
        // The general text for an output file that could not be created. A removed or read-only
        // folder and a replaced output file have codes of their own, which GetErrorMessage answers
        // with the folder's name.
        return Tr("Can not create output file");
    case 34:
        return Tr("Your system does not have enough memory to convert this file. To free up "
                  "available memory, close other programs that you aren't using, choose a lower "
                  "resolution, or try converting fewer files at a time.");
    case 36:
    case 37:
        return Tr("The input file is corrupted or missing from the specified location.");
    // Codes without a case, such as 9 or 13, give no text, and GetErrorMessage passes that empty
    // string on for a failed conversion. A new code needs a case here or a test there to be shown.
    default:
        return QString();
    }
}

} // namespace Velmora
