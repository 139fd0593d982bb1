#pragma once
// The fixture of the watch-folder tests: the real program (window, mediators, model and
// transcoders) around a temporary watched folder, and helpers to drop files and read the log.
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderDirectoryMediator.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderFile.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderSettingsDialog.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramToolbox/AppMutexLocker.h"
#include "Support/DialogAnswerer.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/Settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <ostream>
#include <thread>

// Texts as text in the messages of failed checks.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace WatchFolderTesting {

using namespace Velmora;
using Service = Velmora::WatchFolder::WatchFolder;

inline constexpr int kTimeout = Velmora::Test::kGenerousMs;

inline Service& TheService()
{
    return Service::GetInstance();
}

inline QStringList LogLines()
{
    QFile file(Service::GetLogFilename());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    lines.removeAll(QString());
    return lines;
}

inline bool LogHas(const QString& level, const QString& message)
{
    for (const QString& line : LogLines()) {
        const QStringList fields = line.split('\t');
        if (fields.size() == 3 && fields[0] == level && fields[2] == message)
            return true;
    }
    return false;
}

inline void Copy(const QString& fixture, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Written elsewhere and renamed in: the file appears whole at once.
    const QString staging = QFileInfo(target).absolutePath() + "/.staging";
    QFile::remove(staging);
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath(fixture), staging));
    ASSERT_TRUE(QFile::rename(staging, target));
}

inline void Write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

inline QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

class WatchFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath("").toUtf8());
        m_w = m_temp.path() + "/W";
        QDir().mkpath(m_w);
        auto& settings = Mediators::ApplicationSettings();
        settings.Write(Settings::watchFolderDirectory, m_w.toStdString());
        settings.Write(Settings::watchFolderMoveOriginals, true);
        settings.Write(Settings::watchFolderShowTrayMessages, true);
        settings.Write(Settings::watchFolderLogEntryes, 0);
        QFile::remove(Service::GetLogFilename());
        TheService().OnClearLog();
        m_form = std::make_unique<MainForm>(m_model);
        m_mediator = std::make_unique<Mediator>(*m_form, m_model, nullptr);
        TheService().SetTimings(300, 200);
        // The desktop of the tests has a tray: the window waits there, hidden.
        MainForm::SetSystemTrayCheck([] { return true; });
    }

    void TearDown() override
    {
        MainForm::SetSystemTrayCheck({});
        TheService().Enable(false);
        m_mediator.reset();
        m_form.reset();
        Mediators::ApplicationSettings().Remove(Settings::watchFolderDirectory);
        TheService().SetTimings(5000, 5000);
    }

    bool WaitForFile(const QString& path, int timeout = kTimeout)
    {
        return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, timeout);
    }

    // Lets watching run for `intervals` examinations (the service's timers due meanwhile all
    // fire), then waits until the model's own threads have nothing queued, probing or
    // converting and its news has reached the service: for checks that nothing more happens.
    void LetWatchingRun(int intervals)
    {
        Velmora::Test::RunTimersDueWithin(intervals * TheService().CheckInterval());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_model.IsTranscoding(); }, kTimeout));
        ASSERT_TRUE(m_model.WaitUntilIdle(kTimeout));
        m_model.WaitForOwnChanges();
        QCoreApplication::sendPostedEvents();
        Velmora::Test::RunTimersDueWithin(TheService().CheckInterval());
    }

    bool WaitUntilSettled()
    {
        return QTest::qWaitFor(
            [&] {
                // Kept out at the start, or handled and left in place with a reason.
                for (auto* file : TheService().TrackedFiles())
                    if (file->State() != WatchFolder::WatchFolderFile::Ignored
                        && file->State() != WatchFolder::WatchFolderFile::Done)
                        return false;
                return m_model.GetItemCount() == 0;
            },
            kTimeout);
    }

    Util::ScopedSystemActions m_actions;
    Velmora::Test::DialogAnswerer m_alerts{QMessageBox::Ok};
    QTemporaryDir m_temp;
    QString m_w;
    TranscoderModel m_model;
    std::unique_ptr<MainForm> m_form;
    std::unique_ptr<Mediator> m_mediator;
};

} // namespace WatchFolderTesting
