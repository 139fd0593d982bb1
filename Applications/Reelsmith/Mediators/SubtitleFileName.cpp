/*
 * Builds the path for a saved subtitle stream: the display name is cleaned character by character,
 * joined to the title's base name, and the result is moved to a free name.
 */
#include "SubtitleFileName.h"

#include "BaseFacets/FileUtils.h"

#include <QFileInfo>

namespace Velmora::Converter {

QString SafeSubtitleName(const QString& displayName)
{
    // For example, "../a" first becomes ".._a", then its two leading dots are replaced, giving
    // "___a".
    QString name;
    name.reserve(displayName.size());
    for (const QChar c : displayName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            name.append(QLatin1Char('_'));
        else
            name.append(c);
    }
    // "..", "." and names that start with dots would make hidden files or parent references.
    int dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    if (dots > 0)
        name.replace(0, dots, QString(dots, QLatin1Char('_')));
    return name;
}

ioPath SubtitleFilePath(const ioPath& folder, const QString& title, const QString& displayName,
                        const std::string& format)
{
    // Cuts only the last extension: "movie.part1.mkv" gives "movie.part1".
    const QString base = QFileInfo(title).completeBaseName();
    // Both values go in with one arg call, so a "%2" inside the title is not taken for a
    // placeholder.
    const QString name =
        QStringLiteral("%1_%2.").arg(base, SafeSubtitleName(displayName)) + QString::fromStdString(format);
    ioPath path = folder / ioPath(name.toUtf8().toStdString());
    Core::UpdateFilePathIfExist(nullptr, false, format, path);
    return path;
}

} // namespace Velmora::Converter
