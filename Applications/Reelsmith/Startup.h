#pragma once

#include "ProgramShell/ICustomizationManager.h"

#include <QStringList>

class QCommandLineOption;
class QCommandLineParser;

#include <list>
#include <memory>
#include <string>

class ConverterApplication;

namespace Velmora::Converter {

// Exit codes of the program.
enum ExitCode : int {
    ExitNormal = 0,
    ExitOtherInstanceRunning = 1,
    ExitUnexpectedException = 2,
    ExitConfigurationError = -1,
};

// The whole life of the program; `argc` must outlive the call.
int ReelsmithMain(int& argc, char** argv);

// Files and folders named on the command line: the positional arguments after the program
// name, in order. Options ("-x", "--name", "--name=value"), the value of the test-customization
// option and the watch-folder switch are not files; after "--" every argument is a file.
QStringList GetAddFileListFromCommandLine(int argc, char** argv);
// Adds the test-customization option to the parser and parses the arguments (the program name
// first). The option is accepted as "--name value", "--name=value", "-name value" and
// "-name=value"; unknown options and stray words are no error.
void ParseCommandLine(QCommandLineParser& parser, const QCommandLineOption& testOption,
                      const QStringList& arguments);
// True when an argument equals the watch-folder switch exactly (case-sensitive).
bool HasWatchFolderCommandLine(int argc, char** argv);
void UpdateAppLaunchCount(ConverterApplication& app);

// Configuration phase helpers.
// Throws Velmora::Exception when the customization has no product settings id.
void InitializeSettingsManagers(const std::shared_ptr<const App::ICustomizationManager>& customization);
void InitializeLookAndFeelManager(std::shared_ptr<App::ICustomizationManager> customization);
std::list<std::string> TranslationDomains();
std::string TranslateText(const std::string& text, const std::string& context);

// Enter functions of the OpenGL and media-core scoped calls.
void InitializeOpengl();
void InitializeCoreManager();

} // namespace Velmora::Converter
