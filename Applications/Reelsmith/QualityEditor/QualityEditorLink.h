#pragma once
// What a quality editor exchanges with the window that shows it: the editor's mediator connects
// to these signals only, and the window forwards its own to and from them. GUI thread only.

#include "Applications/Reelsmith/Common/Progress.h"
#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include <QObject>

namespace Velmora::Converter {

class QualityEditorLink : public QObject
{
    Q_OBJECT

signals:
    // From the editor to the window. `accepted`: the preset the item was just handed, which
    // the other rows take their bitrate or quality from (the item may not hold it yet).
    void ApplyBitrateToAll(unsigned int itemUid, const Velmora::TrimmedPreset& accepted);
    void PreviewClipRequested(unsigned int itemUid, long long clipDuration);
    void PreviewClipAborted();
    void BitrateTypeChanged(int type);

    // From the window to the editor.
    void PreviewClipStatusUpdated(bool inProgress);
    void PreviewClipProgressUpdated(const Velmora::Progress& progress);
};

} // namespace Velmora::Converter
