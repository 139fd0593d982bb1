#include "Mediator.h"

#include "Applications/Reelsmith/Application.h"
#include "Applications/Reelsmith/ExternalStimulusController.h"
#include "Applications/Reelsmith/MainForm.h"
#include "Applications/Reelsmith/WatchFolder.h"

namespace Velmora {

Mediator::Mediator(MainForm& mainForm, TranscoderModel& model,
                   std::shared_ptr<Converter::ExternalStimulusController> controller)
    : m_mainForm(mainForm)
    , m_model(model)
    , m_controller(std::move(controller))
{
    WatchFolder::WatchFolder::GetInstance().Initialize(&m_mainForm, &m_model);
    connect(&m_mainForm, &MainForm::FirstShow, this, &Mediator::OnFirstShow);
    if (auto* app = ConverterApplication::Instance())
        connect(&m_mainForm, &MainForm::WhenCompleteModeChanged, app,
                &ConverterApplication::SetCurrentWhenCompleteMode);
}

Mediator::~Mediator()
{
    WatchFolder::WatchFolder::GetInstance().Initialize(nullptr, nullptr);
}

void Mediator::OnFirstShow()
{
    if (m_controller)
        m_controller->Do(Converter::ExternalStimulusController::Exec,
                         Converter::ExternalStimulusController::ThankForInstall);
}

} // namespace Velmora
