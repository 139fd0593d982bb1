#pragma once
// The main window's output-folder mediator: "same as input", the default folder, then the
// history. Tells the main window which folder was chosen.

#include "Applications/Reelsmith/MainWindow/DirectoryMediator.h"

namespace Velmora {

class MainForm;

// The main window's output folder while "The output folder is the same as input" is chosen.
extern const QString SAME_AS_INPUT_PATH;

class DestinationDirectoryMediator : public DirectoryMediator
{
    Q_OBJECT

public:
    DestinationDirectoryMediator(MainForm& window, QObject* qtParent);
    ~DestinationDirectoryMediator() override;

    bool CreateDestinationDirectory(const QString& path) const override;
    bool IsSameAsInput() const { return m_sameAsInput; }

signals:
    void DestinationDirectoryChanged(const QString& path, bool destinationTheSameAsInput);

protected:
    std::string KeySettingsHistory() const override;
    std::string KeySettingsHistoryLenght() const override;
    QString GetDefaultDestinationPath() const override;
    int indexOf(const QString& path) const override;
    bool VerifyLoadedDirectory(const QString& path) const override;
    bool VerifyLoadedIndex(int index) const override;
    int MaxIndex() const override;
    virtual void SelectionPath(int index);

protected slots:
    void OnComboBoxItemSelected(int index) override;
    virtual void OnComboBoxTextChanged(const QString& path);
    virtual void OnJoin(bool isJoin);

private:
    bool m_sameAsInput = false;
    MainForm& m_mainForm;
    bool m_joinMode = false;
    int m_selectedIndex = 0;
};

} // namespace Velmora
