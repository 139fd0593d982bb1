#pragma once
// The watch-folder dialog's output-folder mediator: the list holds only the history and there
// is no default folder.

#include "Applications/Reelsmith/MainWindow/DirectoryMediator.h"

class WatchFolderDirectoryMediator : public DirectoryMediator
{
    Q_OBJECT

public:
    WatchFolderDirectoryMediator(QWidget& parent, IWidgetProvider& provider, QObject* qtParent);
    ~WatchFolderDirectoryMediator() override;

    void SetDirectoriesList() override;

signals:
    // Declared for symmetry with the main window's mediator; never emitted.
    void DestinationDirectoryChanged(const QString& path, bool destinationTheSameAsInput);

protected:
    std::string KeySettingsHistory() const override;
    std::string KeySettingsHistoryLenght() const override;
    QString GetDefaultDestinationPath() const override;
};
