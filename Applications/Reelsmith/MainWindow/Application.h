/*
 * Keeps program-wide state in the single application object, reached through Instance(). The
 * setters only store the value and send no signal, so code that shows it has to read it again.
 */
#pragma once

#include "Applications/Reelsmith/Common/WhenCompleteMode.h"
#include "ProgramShell/Application.h"
#include "TranscodeBase/TranscoderModel.h"

#include <memory>

namespace Velmora {
class PresetsController;
} // namespace Velmora

// The program's application object: open-document events, the when-complete mode and the
// shared presets controller.
class ConverterApplication : public Velmora::App::Application
{
    Q_OBJECT

public:
    ConverterApplication(int& argc, char** argv, Velmora::TranscoderModel& model);
    ~ConverterApplication() override;

    // Null when no application object exists or it is of another class.
    static ConverterApplication* Instance();

    WhenCompleteMode GetCurrentWhenCompleteMode() const { return m_whenCompleteMode; }
    void SetCurrentWhenCompleteMode(WhenCompleteMode mode) { m_whenCompleteMode = mode; }

    // Returns a shared copy, which keeps the controller alive for the caller; null until one is
    // set.
    std::shared_ptr<Velmora::PresetsController> GetPresetsController() const { return m_presetsController; }
    void SetPresetsController(std::shared_ptr<Velmora::PresetsController> controller)
    {
        m_presetsController = std::move(controller);
    }

    bool event(QEvent* e) override;

private:
    WhenCompleteMode m_whenCompleteMode = WhenCompleteDoNothing;
    std::shared_ptr<Velmora::PresetsController> m_presetsController;
};
