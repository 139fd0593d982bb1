#pragma once
// The check of a subtitle file the user chose (the editor's "Add subtitles" and the row's list),
// with the message that tells why it cannot be used.

#include <QString>

class QWidget;

namespace Velmora {

// Why the file at `path` cannot be used as subtitles; empty when it can.
QString SubtitleFileRefusal(const QString& path);

// Checks `path`; when it cannot be used, says why in an error box over `parent` and returns
// false.
bool AcceptSubtitleFile(const QString& path, QWidget* parent);

} // namespace Velmora
