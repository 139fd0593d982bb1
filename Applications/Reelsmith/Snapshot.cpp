/*
 * Proposes names and filters for a snapshot and writes one video frame to an image file.
 * SaveSnapshot opens its own reader on the source, seeks, takes the next frame, makes its sides
 * even and saves it as 24-bit RGB. The functions keep no state between calls.
 */
#include "Applications/Reelsmith/Snapshot.h"

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/PlaybackReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <glog/logging.h>

#include <map>

namespace Velmora::Snapshot {

QString GetExtFilter(const QString& extension)
{
    // The map gives the rest in key order, and the chosen entry is erased so that it appears once:
    // png gives png, bmp, jpg, tiff, then all files. An extension that is not a key leaves the
    // plain key order.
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
    // The name is free only at the time of the check; nothing reserves it.
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = prefix + QString(" (%1).%2").arg(n).arg(format);
    return name;
}

bool SaveSnapshot(const QString& source, long long time, const QString& imageFile)
{
    const std::string path = source.toUtf8().toStdString();
    QImage picture;
    try {
        Media::PlaybackStream stream;
        stream.kind = Media::PlaybackStream::Kind::Video;
        stream.path = path;
        Media::VideoEffectSetup effects;
        effects.deinterlace = true;
        const Media::CompiledEffects compiled = Media::CompileVideoEffects(effects, {});
        stream.filter = compiled.description;
        stream.stills = compiled.stills;
        Media::PlaybackReader reader(stream, 48000, 2, 0);
        reader.Seek(time);
        Media::PlaybackFrame frame;
        // A missing frame and a frame without a picture both count as failure, so the code below
        // has a picture to work on.
        if (!reader.Next(frame) || frame.picture.isNull())
            return false;
        picture = frame.picture;
    } catch (const std::exception& e) {
        LOG(ERROR) << "Failed to extract snapshot, error info: " << e.what();
        return false;
    }
    // Rounds up to even by integer division: 1919 gives 1918 / 2 * 2 + 2 = 1920, and 1920 gives
    // 1919 / 2 * 2 + 2 = 1920.
    const int width = (picture.width() - 1) / 2 * 2 + 2;
    const int height = (picture.height() - 1) / 2 * 2 + 2;
    if (width != picture.width() || height != picture.height())
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture = picture.convertToFormat(QImage::Format_RGB888);
    if (!picture.save(imageFile)) {
        LOG(ERROR) << "The snapshot could not be written to " << imageFile.toStdString();
        return false;
    }
    return true;
}

} // namespace Velmora::Snapshot
