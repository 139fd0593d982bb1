#pragma once
// Wires the image quality editor widget to its controller, gives the controller its size
// predictor and links it to the window's apply-to-all through the editor's link.

#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include <QObject>
#include <QSharedPointer>

#include <memory>

namespace Velmora::Converter {

class ImageQualityController;
class ImageQualityEditorWidget;
class QualityEditorLink;

class ImageQualityMediator : public QObject, public IQualityEditorMediator
{
    Q_OBJECT

public:
    ImageQualityMediator(std::shared_ptr<ImageQualityController> controller,
                         QSharedPointer<ImageQualityEditorWidget> widget, QualityEditorLink& link);
    ~ImageQualityMediator() override;

    void OnQualityEdited(int quality);
    void OnEditorReset();
    void OnOutputSizeStatusChanged();
    void UpdateEditorView();

private:
    void Initialize(QualityEditorLink& link);

    std::shared_ptr<ImageQualityController> m_controller;
    QSharedPointer<ImageQualityEditorWidget> m_widget;
};

} // namespace Velmora::Converter
