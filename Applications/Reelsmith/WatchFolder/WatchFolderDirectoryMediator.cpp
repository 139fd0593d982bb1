/*
 * Fills a dialog's destination combo box from a folder history, loaded on construction and saved
 * on destruction under settings keys of its own.
 */
#include "WatchFolderDirectoryMediator.h"

#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "TranscodeBase/Settings.h"

#include <QComboBox>
#include <QDir>
#include <QSignalBlocker>

WatchFolderDirectoryMediator::WatchFolderDirectoryMediator(QWidget& parent, IWidgetProvider& provider,
                                                           QObject* qtParent)
    : DirectoryMediator(parent, provider, qtParent)
{
    LoadLastDirectories();
    SetDirectoriesList();
    Init(m_currentIndex);
}

WatchFolderDirectoryMediator::~WatchFolderDirectoryMediator()
{
    // Saved here because virtual calls still reach this class's key overrides; from the base
    // destructor they no longer would.
    SaveLastDirectories();
}

void WatchFolderDirectoryMediator::SetDirectoriesList()
{
    QComboBox* combo = m_provider.GetDestinationComboBox();
    if (!combo)
        return;
    const QString remembered = QDir::toNativeSeparators(m_currentDirectory);
    // Refilling the combo box must not look like a user's choice to its listeners.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const QString& folder : m_history)
        combo->addItem(folder);
    int index = indexOf(remembered);
    if (index < 0)
        index = 0;
    // An empty history gives count 0, so index 0 becomes -1, which selects nothing.
    if (index >= combo->count())
        index = combo->count() - 1;
    combo->setCurrentIndex(index);
}

std::string WatchFolderDirectoryMediator::KeySettingsHistory() const
{
    return Settings::watchFolderTargetHistory;
}

std::string WatchFolderDirectoryMediator::KeySettingsHistoryLenght() const
{
    return Settings::watchFolderTargetHistoryLength;
}

QString WatchFolderDirectoryMediator::GetDefaultDestinationPath() const
{
    return QString();
}
