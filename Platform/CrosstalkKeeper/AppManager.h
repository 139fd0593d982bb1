#pragma once

#include <QString>

namespace Velmora::App {

// The applications of the family that can be started from one another.
class AppManager
{
public:
    enum AppID {
        Unknown = 0,
        Converter = 1,
        Editor = 2,
        Recorder = 3,
        Player = 4,
        Uploader = 5,
    };

    // Short module name: "converter", "editor", ...; empty for Unknown and unlisted values.
    static QString GetModuleName(AppID id);
    // The program of the module: "reelsmith-<module>" beside the running program, or empty when it
    // is not installed. The running program answers for Converter.
    static QString FindProgram(AppID id);
};

} // namespace Velmora::App
