#pragma once

#include "Applications/Reelsmith/OutsideSeams.h"

#include <QObject>

#include <memory>

namespace Velmora {

class MainForm;
namespace Converter {
class ExternalStimulusController;
}

// Top-level wiring of the program's second level.
class Mediator : public QObject
{
    Q_OBJECT

public:
    Mediator(MainForm& mainForm, TranscoderModel& model,
             std::shared_ptr<Converter::ExternalStimulusController> controller);
    ~Mediator() override;

private:
    void OnFirstShow();

    MainForm& m_mainForm;
    TranscoderModel& m_model;
    std::shared_ptr<Converter::ExternalStimulusController> m_controller;
};

} // namespace Velmora
