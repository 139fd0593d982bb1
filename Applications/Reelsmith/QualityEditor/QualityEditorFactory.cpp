/*
 * Builds one item's editor piece by piece around Impl. The editor type is settled once, at
 * construction; the controller, widget and link are each made on first request and then kept.
 * Creating the mediator pulls in the other three and binds them together, so it needs an item, as
 * the controller does. GetItemQuality takes the same path but stops at the controller, with an
 * item access that discards writes, and turns a failure into Undefined.
 */
#include "Applications/Reelsmith/QualityEditor/QualityEditorFactory.h"

#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityController.h"
#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityEditorWidget.h"
#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityMediator.h"
#include "Applications/Reelsmith/QualityEditor/QualityEditorLink.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityController.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityEditorWidget.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityMediator.h"

#include "TranscodeBase/TranscoderModel.h"
#include "TranscodeBase/Utils.h"
#include "Velmora/Exception.h"

#include <stdexcept>
#include <string>

namespace Velmora::Converter {

namespace {

// Where a read-only factory's editor would hand its changes: nowhere.
class NoWrites final : public IItemAccess
{
public:
    ItemStatePtr GetItemState(unsigned int) const override { return nullptr; }
    // Answers at once with null, so a caller waiting for a copy still gets its callback;
    // UpdateItem drops both the change and its completion callback.
    void CopyItem(unsigned int, std::function<void(DataItemPtr)> then) override { then(nullptr); }
    void UpdateItem(unsigned int, std::function<void(DataItem&)>, std::function<void()>) override {}
};

IItemAccess& Nowhere()
{
    // Impl keeps a reference, so a null source needs a real object that outlives the factory; the
    // function-local static provides one.
    static NoWrites nowhere;
    return nowhere;
}

} // namespace

struct QualityEditorFactory::Impl
{
    IItemAccess& itemSource;
    DataItemPtr item;
    uint32_t itemUid;
    EditorType editorType;
    QSharedPointer<QWidget> widget;
    std::shared_ptr<IQualityController> controller;
    std::shared_ptr<IQualityEditorMediator> mediator;
    std::unique_ptr<QualityEditorLink> link;

    // editorType is initialised by calling GetEditorType, which reads item, so item must stay
    // declared before editorType. Without a copy the uid is 0.
    Impl(IItemAccess* source, const DataItemPtr& copy)
        : itemSource(source ? *source : Nowhere())
        , item(copy)
        , itemUid(copy ? copy->GetUid() : 0)
        , editorType(GetEditorType())
    {
    }

    ~Impl()
    {
        // The link is destroyed only after this body, together with the remaining members, so the
        // mediator, which was given a reference to it, is let go first. Member order alone would
        // destroy the link, declared last, before the mediator.
        mediator.reset();
        controller.reset();
        widget.reset();
    }

    EditorType GetEditorType() const
    {
        if (!item)
            return VideoEditor;
        const PresetPtr preset = item->GetTrimmedPreset().GetPreset();
        // Both tests must hold: an image preset that is not modifiable gets the video editor, as
        // does a missing item.
        return Utils::IsImagePreset(preset) && Utils::IsModyfiableImagePreset(preset) ? ImageEditor
                                                                                      : VideoEditor;
    }

    std::shared_ptr<IQualityController> GetController()
    {
        if (controller)
            return controller;
        if (!item)
            VELMORA_THROW(std::logic_error("Invalid item: " + std::to_string(itemUid)));
        if (editorType == ImageEditor) {
            controller = std::make_shared<ImageQualityController>(itemSource, NotNull<DataItemPtr>(item));
        } else {
            auto video = std::make_shared<VideoQualityController>(itemSource, nullptr);
            video->SetItem(item);
            controller = video;
        }
        return controller;
    }

    QSharedPointer<QWidget> GetEditor()
    {
        if (!widget) {
            if (editorType == ImageEditor)
                widget = QSharedPointer<ImageQualityEditorWidget>::create(nullptr);
            else
                widget = QSharedPointer<VideoQualityEditorWidget>::create(nullptr);
        }
        return widget;
    }

    QualityEditorLink& GetLink()
    {
        if (!link)
            link = std::make_unique<QualityEditorLink>();
        return *link;
    }

    void CreateMediator()
    {
        if (mediator)
            return;
        // The controller comes first because it throws without an item, before this call makes a
        // widget or link. editorType is fixed, so the casts below match what GetController and
        // GetEditor created.
        const std::shared_ptr<IQualityController> c = GetController();
        const QSharedPointer<QWidget> w = GetEditor();
        if (editorType == ImageEditor) {
            mediator =
                std::make_shared<ImageQualityMediator>(std::dynamic_pointer_cast<ImageQualityController>(c),
                                                       w.dynamicCast<ImageQualityEditorWidget>(), GetLink());
        } else {
            mediator =
                std::make_shared<VideoQualityMediator>(std::dynamic_pointer_cast<VideoQualityController>(c),
                                                       w.dynamicCast<VideoQualityEditorWidget>(), GetLink());
        }
    }
};

QualityEditorFactory::QualityEditorFactory(IItemAccess* itemSource, const DataItemPtr& item)
    : m_impl(new Impl(itemSource, item))
{
}

QualityEditorFactory::~QualityEditorFactory() = default;

QualityEditorFactory::EditorType QualityEditorFactory::GetEditorType() const
{
    return m_impl->editorType;
}

std::shared_ptr<IQualityController> QualityEditorFactory::GetQualityController()
{
    return m_impl->GetController();
}

QSharedPointer<QWidget> QualityEditorFactory::GetQualityEditorWidget()
{
    return m_impl->GetEditor();
}

QualityEditorLink& QualityEditorFactory::GetLink()
{
    return m_impl->GetLink();
}

void QualityEditorFactory::CreateQualityMediator()
{
    m_impl->CreateMediator();
}

Quality GetItemQuality(IDataItemSourceChangeable& itemSource, uint32_t itemUid)
{
    return GetItemQuality(itemSource.GetItemByUid(itemUid));
}

Quality GetItemQuality(const DataItemPtr& item)
{
    // A null item makes GetQualityController throw std::logic_error, which ends as Undefined like
    // any other std::exception. No widget is created on this path.
    try {
        QualityEditorFactory factory(nullptr, item);
        const std::shared_ptr<IQualityController> controller = factory.GetQualityController();
        return controller ? controller->GetQualityLevel() : Undefined;
    } catch (const std::exception&) {
        return Undefined;
    }
}

} // namespace Velmora::Converter
