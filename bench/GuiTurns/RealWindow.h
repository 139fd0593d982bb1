#pragma once
// bench_gui_turns runs the program's real window: the xcb platform on an X server (the one
// DISPLAY names, else an Xvfb of its own), with the program's look (the dark theme's style sheet,
// its icons and palette) and its Qt settings, set up as the program's start-up does.

#include "Applications/Reelsmith/MainWindow/IconTheme.h"
#include "LoomToolbox/StyledPalette.h"
#include "ProgramShell/LookAndFeelManager.h"
#include "ProgramShell/Paths.h"
#include "ProgramShell/Switches.h"

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace GuiTurnsBench {

// The X server the window is shown on: DISPLAY when it names one, else an Xvfb started here
// (on a free display number it picks itself) and ended with this object.
class XServer
{
public:
    XServer()
    {
        const char* given = std::getenv("DISPLAY");
        if (given && *given) {
            std::printf("X server: %s (DISPLAY)\n", given);
            return;
        }
        int numbers[2] = {-1, -1};
        if (::pipe2(numbers, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(numbers[1], 3); // not close-on-exec: Xvfb writes its display number there
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(numbers[1]);
        char number[16] = {};
        ssize_t got = 0;
        while (m_pid > 0 && got < ssize_t(sizeof number) - 1) {
            const ssize_t n = ::read(numbers[0], number + got, sizeof number - 1 - size_t(got));
            if (n <= 0 || number[got + n - 1] == '\n') {
                got += n > 0 ? n : 0;
                break;
            }
            got += n;
        }
        ::close(numbers[0]);
        if (got <= 0 || std::atoi(number) < 0) {
            std::printf("X server: could not start Xvfb (is it installed?)\n");
            return;
        }
        const std::string display = ":" + std::to_string(std::atoi(number));
        setenv("DISPLAY", display.c_str(), 1);
        std::printf("X server: Xvfb %s (started here, 1280x1024)\n", display.c_str());
    }
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Usable() const
    {
        const char* display = std::getenv("DISPLAY");
        return display && *display;
    }

private:
    pid_t m_pid = -1;
};

// Before the application object: the program's Qt settings.
inline void PrepareAsTheProgram()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    Velmora::App::HighDpiFix();
    Velmora::App::UseDesktopOpenGL();
}

// After it: the program's look, as its start-up gives it (the dark theme).
class ProgramLook
{
public:
    ProgramLook()
        : m_lookAndFeel(Velmora::App::GetPathToResources(), "ThemeName", std::list<std::string>{},
                        std::list<std::string>{})
    {
        m_lookAndFeel.Select("en", Velmora::App::ILookAndFeelManager::themeDark);
        Velmora::InitializeIcons();
        Velmora::SelectIconTheme(m_lookAndFeel.GetCurrentTheme());
        const QString sheet = QString::fromStdString(m_lookAndFeel.GetStyleSheet());
        qApp->setStyleSheet(sheet);
        m_palette = std::make_unique<Velmora::Util::StyledPalette>();
        std::printf("look: %s theme, style sheet of %d characters\n", m_lookAndFeel.GetCurrentTheme().c_str(),
                    int(sheet.size()));
    }

private:
    Velmora::App::LookAndFeelManager m_lookAndFeel;
    std::unique_ptr<Velmora::Util::StyledPalette> m_palette;
};

} // namespace GuiTurnsBench
