/*
 * Turns the verdict of SubtitlesManager::CheckSubtitleFile into a translated sentence for the
 * user. SubtitleFileRefusal builds plain text, with an empty string for a usable file, and
 * AcceptSubtitleFile escapes that text and shows it in the alert box.
 */
#include "Applications/Reelsmith/Common/SubtitleFileCheck.h"

#include "LoomToolbox/AlertBox.h"
#include "TranscodeBase/SubtitlesManager.h"

#include <QCoreApplication>

namespace Velmora {

namespace {
QString Tr(const char* text)
{
    // Translations are looked up under this fixed context, so renaming it would leave the messages
    // untranslated.
    return QCoreApplication::translate("Velmora::SubtitleFiles", text);
}
} // namespace

QString SubtitleFileRefusal(const QString& path)
{
    using Check = SubtitlesManager::FileCheck;
    QString reason;
    switch (SubtitlesManager::CheckSubtitleFile(path.toStdString())) {
    case Check::Usable:
        return {};
    case Check::Unsupported:
        reason = Tr("Only .srt, .ass, .ssa, .sub and .vtt subtitle files can be added.");
        break;
    case Check::Unreadable:
        reason = Tr("The file cannot be read.");
        break;
    case Check::TooLarge:
        reason = Tr("The file is too large for a subtitle file (more than %1 MB).")
                     .arg(SubtitlesManager::kMaxSubtitleFileBytes / (1024 * 1024));
        break;
    case Check::NotText:
        reason = Tr("The file is not a text file.");
        break;
    }
    // One arg call fills both places in a single pass, so a file name that contains "%2" stays as
    // it is instead of taking in the reason.
    return Tr("The file \"%1\" cannot be used as subtitles. %2").arg(path, reason);
}

bool AcceptSubtitleFile(const QString& path, QWidget* parent)
{
    const QString refusal = SubtitleFileRefusal(path);
    if (refusal.isEmpty())
        return true;
    // The box reads rich text: the file name is shown as it is, never as markup or a link.
    Util::AlertBox::Exec(Util::AlertBox::Error, Tr("Add subtitles"), "<p>" + refusal.toHtmlEscaped() + "</p>",
                         QMessageBox::Ok, parent);
    return false;
}

} // namespace Velmora
