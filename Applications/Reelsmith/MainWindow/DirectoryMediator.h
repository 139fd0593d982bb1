#pragma once
// Drives an output-folder combo box: fills it with the fixed entries and the folder history,
// follows the user's choice, browses for and opens folders, validates and creates the chosen
// folder, and keeps the history in the settings. GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class IWidgetProvider;
class QWidget;

class DirectoryMediator : public QObject
{
    Q_OBJECT

public:
    DirectoryMediator(QWidget& parent, IWidgetProvider& provider, QObject* qtParent);
    ~DirectoryMediator() override;

    // Validates the folder (the current one when `path` is empty) and creates it with its
    // parents; shows the reason and returns false when it cannot be used.
    virtual bool CreateDestinationDirectory(const QString& path) const;
    virtual void SetDirectoriesList();

    QString GetDestinationDirectory() const;
    void SetDestinationDirectory(const QString& path);
    void SetDestinationDirectoryInner(const QString& path);
    // Moves the current folder to the end of the history (and trims the history).
    void SaveCurrentDestinationDirectory();

    const QStringList& GetHistory() const { return m_history; }
    int GetCurrentIndex() const { return m_currentIndex; }

public slots:
    void SetJoin(bool isJoin);
    virtual void OnDestinationBrowseClicked();
    virtual void OnDestinationOpenClicked();

protected:
    virtual std::string KeySettingsHistory() const = 0;
    virtual std::string KeySettingsHistoryLenght() const = 0;
    virtual QString GetDefaultDestinationPath() const;
    virtual int indexOf(const QString& path) const;
    virtual void LoadLastDirectories();
    virtual void SaveLastDirectories();
    virtual void Init(int index);
    virtual bool VerifyLoadedDirectory(const QString& path) const;
    virtual bool VerifyLoadedIndex(int index) const;
    virtual int MaxIndex() const;

    // The library folder of the settings as a full path.
    static QString LibraryPath();
    int HistoryLength() const;
    static QString SameAsInputText();

protected slots:
    virtual void OnComboBoxItemSelected(int index);
    virtual void SetCurrentIndex(int index);

protected:
    IWidgetProvider& m_provider;
    QWidget& m_parent;
    int m_currentIndex = 1;
    QString m_currentDirectory;
    QStringList m_history;
    bool m_join = false;
};
