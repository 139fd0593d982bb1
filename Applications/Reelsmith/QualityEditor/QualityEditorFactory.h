#pragma once
// Picks the video or the image quality editor for one item of the file list and creates its
// controller, widget and mediator on demand. The main window builds one factory each time an
// item's editor is asked for, from a private copy of the item (IItemAccess::CopyItem); the
// editor hands its changes to the list's item through the access. GetItemQuality, which the
// file list shows for every item, uses a temporary one. GUI thread only.

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include "Velmora/Pointers.h"

#include <QSharedPointer>

#include <cstdint>
#include <memory>

class QWidget;

namespace Velmora {
class IDataItemSourceChangeable;
} // namespace Velmora

namespace Velmora::Converter {

class QualityEditorLink;

// The quality level of the item's current output settings; Undefined without item or when the
// settings cannot be read. `item` is only read.
Quality GetItemQuality(const DataItemPtr& item);
Quality GetItemQuality(IDataItemSourceChangeable& itemSource, uint32_t itemUid);

class QualityEditorFactory
{
public:
    enum EditorType : int {
        VideoEditor = 0,
        ImageEditor = 1
    };

    // `item`: a private copy of the list's item (null: none); `itemSource` takes the changes.
    QualityEditorFactory(IItemAccess* itemSource, const DataItemPtr& item);
    ~QualityEditorFactory();

    EditorType GetEditorType() const;
    // Created on the first call and kept. Throw std::logic_error "Invalid item: <uid>" when the
    // item is gone.
    std::shared_ptr<IQualityController> GetQualityController();
    QSharedPointer<QWidget> GetQualityEditorWidget();
    // What the editor exchanges with the window; created on the first call and kept as long as
    // the factory. The window connects to it before the mediator is created.
    QualityEditorLink& GetLink();
    // Creates the mediator once (later calls do nothing), connected to the link.
    void CreateQualityMediator();

private:
    struct Impl;
    PropagateConstPtr<Impl> m_impl;
};

} // namespace Velmora::Converter
