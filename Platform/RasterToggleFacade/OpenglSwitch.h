#pragma once

#include "ProgramShell/ICustomizationManager.h"
#include "ProgramShell/ILinksManager.h"
#include "ProgramShell/ISettingsManager.h"

#include <functional>
#include <memory>

class QWidget;

namespace Velmora::App {

enum OpenglStatus : int {
    // The OpenGL in use works.
    OpenglOk = 0,
    // No OpenGL at all (the program runs without the accelerated video window).
    OpenglUnavailable = 1,
    // Desktop OpenGL failed where software OpenGL can take over: a switch is required.
    OpenglSwitchRequired = 2,
};

enum InitializationStrategy : int {
    InitializationDefault = 0,
};

// Settings key: use software OpenGL (bool).
inline constexpr const char USE_SOFTWARE_OPENGL[] = "USE_SOFTWARE_OPENGL";

// Checks the OpenGL implementation of this session.
OpenglStatus InitializeOpengl(const std::shared_ptr<ISettingsManager>& settings,
                              const std::shared_ptr<ICustomizationManager>& customization,
                              const std::shared_ptr<ILinksManager>& links, QWidget* parent,
                              InitializationStrategy strategy);

// Carries out a required switch to software OpenGL: stores the choice, marks the environment
// of the next start, and asks the program to quit so it can restart.
class OpenglSwitchHelper
{
public:
    enum Mode : int {
        ModeAsk = 0,
        ModeSilent = 1,
    };

    // Implementations: desktop OpenGL and software (Mesa) OpenGL.
    enum Implementation : int {
        DesktopOpengl = 1,
        SoftwareOpengl = 2,
    };

    explicit OpenglSwitchHelper(QWidget* parent, std::shared_ptr<ISettingsManager> settings = {});

    // The implementation this process runs with.
    static int currentType();
    // The implementation the next start should use; software unless told otherwise.
    static void requireSwitch(int type);
    static int requiredType();

    // True when the program should restart (the quit callback accepted quitting).
    bool applyRequiredSwitch(const std::function<bool()>& quit, Mode mode, OpenglStatus status);

private:
    std::shared_ptr<ISettingsManager> m_settings;
};

} // namespace Velmora::App
