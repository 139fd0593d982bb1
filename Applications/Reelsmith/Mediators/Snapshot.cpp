/*
 * Builds the file dialog's filter and proposed name for a snapshot, then decodes one picture of a
 * video and saves it as an image. SaveSnapshot works in stages: read the picture, make its sides
 * even, encode it in memory, and only then write the target, so a failure in an earlier stage
 * leaves an existing target untouched. Failures are logged in technical terms and returned as a
 * translated sentence for the user; an empty string means success.
 */
#include "Applications/Reelsmith/Mediators/Snapshot.h"

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/OutputFile.h"
#include "MediaEngine/PlaybackReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <glog/logging.h>

#include <map>

namespace Velmora::Snapshot {

// Puts the filter of `extension` first, because a Qt file dialog starts with the first one unless
// told otherwise. For "png" the order is png, bmp, jpg, tiff, all files. An unknown extension, or
// one in capitals, just gives the map's alphabetical order.
QString GetExtFilter(const QString& extension)
{
    std::map<QString, QString> filters{
        {"bmp", QCoreApplication::translate("QObject", "Standart Windows Bitmap (*.bmp)")},
        {"jpg", QCoreApplication::translate("QObject", "Joint Photographic Expert Group (*.jpg)")},
        {"png", QCoreApplication::translate("QObject", "Portable Network Graphics (*.png)")},
        {"tiff", QCoreApplication::translate("QObject", "Tagget-image File (*.tiff)")},
    };
    QString result;
    const auto it = filters.find(extension);
    if (it != filters.end()) {
        result += it->second + ";;";
        // Removed so that the loop below does not list it a second time.
        filters.erase(it);
    }
    for (const auto& [key, text] : filters)
        result += text + ";;";
    return result + QCoreApplication::translate("QObject", "All files (*.*)");
}

QString ProposeFileName(const QString& folder, const QString& baseName, const QString& format)
{
    const QString prefix = QDir(folder).filePath(baseName);
    QString name = QString("%1.%2").arg(prefix, format);
    // Counts up to the first free name: if clip.png and clip (1).png exist, the result is clip
    // (2).png. Nothing reserves that name, so it is only a proposal.
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = prefix + QString(" (%1).%2").arg(n).arg(format);
    return name;
}

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

QString ReasonOf(const Media::MediaError& e)
{
    switch (e.Kind()) {
    case Media::MediaErrorKind::CannotOpen:
        // One error kind covers two cases, and only the error's text tells a replaced file from
        // one that cannot be opened.
        if (e.Text().find(Media::kInputNotAsTaken) != std::string::npos)
            return Tr("The file was replaced since it was added: add it again.");
        return Tr("The file cannot be opened.");
    case Media::MediaErrorKind::Unsupported:
        return Tr("The file has no picture that can be decoded.");
    case Media::MediaErrorKind::InvalidData:
        return Tr("The file is damaged at this point.");
    case Media::MediaErrorKind::TimedOut:
        return Tr("Reading the file took too long.");
    case Media::MediaErrorKind::Stopped:
        return Tr("The snapshot was cancelled.");
    case Media::MediaErrorKind::OutOfMemory:
        return Tr("There is not enough memory for the picture.");
    default:
        return Tr("The picture cannot be decoded.");
    }
}

} // namespace

// Stopping through `control` acts on the reading stage, the only one that gets it, and comes back
// as the text for a cancelled snapshot.
QString SaveSnapshot(const QString& source, long long time, const QString& imageFile,
                     Media::JobControl* control, const Media::ExpectedInput& expected)
{
    const std::string path = source.toUtf8().toStdString();
    QImage picture;
    unsigned sourceMode = 0600;
    try {
        Media::PlaybackStream stream;
        stream.kind = Media::PlaybackStream::Kind::Video;
        stream.path = path;
        stream.expected = expected;
        Media::VideoEffectSetup effects;
        effects.deinterlace = true;
        const Media::CompiledEffects compiled = Media::CompileVideoEffects(effects, {});
        stream.filter = compiled.description;
        stream.stills = compiled.stills;
        stream.skipToTarget = true;
        // The reader lives inside this block, so it is gone before encoding and writing begin.
        Media::PlaybackReader reader(stream, 48000, 2, 0, control);
        // Replaces the owner-only default and is later handed to the output file; every path that
        // fails to reach this line returns before the write.
        sourceMode = reader.SourceMode();
        reader.Seek(time);
        Media::PlaybackFrame frame;
        // At or past the end nothing shows at `time`: the last picture does.
        const bool got = reader.Next(frame) || (time > 0 && reader.LastBefore(time, frame));
        // A frame may be delivered without an image, so success of the read alone is not enough.
        // At time 0 there is no fallback to an earlier picture.
        if (!got || frame.picture.isNull()) {
            LOG(ERROR) << "The snapshot found no picture at " << time << " us in " << path;
            return Tr("The file has no picture at this time.");
        }
        picture = frame.picture;
    } catch (const Media::MediaError& e) {
        LOG(ERROR) << "Failed to extract snapshot, error info: " << e.what();
        return ReasonOf(e);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Failed to extract snapshot, error info: " << e.what();
        return Tr("The picture cannot be decoded.");
    }
    // Rounds each side up to an even number: 853 gives 852 / 2 * 2 + 2 = 854, while 480 gives 479
    // / 2 * 2 + 2 = 480 in integer division. The scaling below therefore stretches a side by one
    // pixel at most.
    const int width = (picture.width() - 1) / 2 * 2 + 2;
    const int height = (picture.height() - 1) / 2 * 2 + 2;
    if (width != picture.width() || height != picture.height())
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture = picture.convertToFormat(QImage::Format_RGB888);
    // Made in memory, then written beside the target through the descriptor that created the
    // temporary file and renamed over the target (the dialog asked before replacing it).
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    // The writer sees a buffer and no file name, so the format has to come from the suffix; lower
    // case lets "Shot.PNG" count as png.
    QImageWriter writer(&encoded, QFileInfo(imageFile).suffix().toLower().toLatin1());
    if (!writer.write(picture)) {
        LOG(ERROR) << "The snapshot could not be written to " << imageFile.toStdString() << ": "
                   << writer.errorString().toStdString();
        // Kept apart from other failures because the user can cure it by choosing another name. Qt
        // writes some formats, such as tiff, through plugins that may not be installed.
        if (writer.error() == QImageWriter::UnsupportedFormatError)
            return Tr(
                "Pictures cannot be saved in the format of this name; choose .png, .jpg, .bmp or .tiff.");
        return Tr("The file cannot be written: %1").arg(writer.errorString());
    }
    if (!QFileInfo(imageFile).absoluteDir().exists())
        return Tr("The folder does not exist.");
    try {
        Media::OutputFile file(imageFile.toUtf8().toStdString(), {path}, true, sourceMode);
        file.Write(encoded.data().constData(), size_t(encoded.data().size()));
        file.Commit();
    } catch (const Media::MediaError& e) {
        LOG(ERROR) << "The snapshot could not be written to " << imageFile.toStdString() << ": " << e.what();
        // The folder can still vanish between the check above and the write, so the same message
        // is given here too.
        if (e.Kind() == Media::MediaErrorKind::FolderGone)
            return Tr("The folder does not exist.");
        return Tr("The file cannot be written: %1").arg(QString::fromStdString(e.Text()));
    }
    return {};
}

} // namespace Velmora::Snapshot
