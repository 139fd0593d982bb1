/*
 * Keeps the main window's output folder in step with its combo box and reports each choice through
 * DestinationDirectoryChanged. Without join mode the list holds "same as input" at 0, the default
 * folder at 1 and the history from 2 on; joining removes the first entry. SelectionPath and
 * OnComboBoxTextChanged set m_sameAsInput and m_currentDirectory together before they emit.
 */
#include "DestinationDirectoryMediator.h"

#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "TranscodeBase/Settings.h"

#include <QComboBox>
#include <QDir>

namespace Velmora {

const QString SAME_AS_INPUT_PATH;

DestinationDirectoryMediator::DestinationDirectoryMediator(MainForm& window, QObject* qtParent)
    : DirectoryMediator(window, window, qtParent)
    , m_mainForm(window)
{
    // Called from this class's constructor, so virtual calls made on the way reach the overrides
    // below.
    LoadLastDirectories();
    SetDirectoriesList();
    // Connected before Init, so that a folder announced there already reaches the main window.
    connect(this, &DestinationDirectoryMediator::DestinationDirectoryChanged, &m_mainForm,
            &MainForm::OnDestinationDirectoryChanged);
    Init(m_currentIndex);
    connect(&m_mainForm, &MainForm::JoinToggled, this, &DestinationDirectoryMediator::OnJoin);
}

DestinationDirectoryMediator::~DestinationDirectoryMediator()
{
    // Has to happen here: in the base destructor this class's settings keys could no longer be
    // reached.
    SaveLastDirectories();
}

bool DestinationDirectoryMediator::CreateDestinationDirectory(const QString& path) const
{
    // There is no single folder to create, so this counts as success.
    if (m_sameAsInput)
        return true;
    return DirectoryMediator::CreateDestinationDirectory(path);
}

std::string DestinationDirectoryMediator::KeySettingsHistory() const
{
    return Settings::targetHistory;
}

std::string DestinationDirectoryMediator::KeySettingsHistoryLenght() const
{
    return Settings::targetHistoryLength;
}

QString DestinationDirectoryMediator::GetDefaultDestinationPath() const
{
    return LibraryPath();
}

int DestinationDirectoryMediator::indexOf(const QString& path) const
{
    if (path == SAME_AS_INPUT_PATH)
        return 0;
    if (path == GetDefaultDestinationPath())
        return 1;
    // Skips the two fixed entries: history position 0 is index 2.
    return DirectoryMediator::indexOf(path) + 2;
}

bool DestinationDirectoryMediator::VerifyLoadedDirectory(const QString&) const
{
    return true;
}

bool DestinationDirectoryMediator::VerifyLoadedIndex(int index) const
{
    return index >= 0 && index <= MaxIndex();
}

int DestinationDirectoryMediator::MaxIndex() const
{
    // The last valid index, not a count: three history entries give 4.
    return int(m_history.size()) + 1;
}

void DestinationDirectoryMediator::OnComboBoxItemSelected(int index)
{
    // Remembered for OnJoin, which evaluates the same selection again under the new mode.
    m_selectedIndex = index;
    SelectionPath(index);
}

void DestinationDirectoryMediator::SelectionPath(int index)
{
    QComboBox* combo = m_mainForm.GetDestinationComboBox();
    const QString currentText = combo ? QDir::toNativeSeparators(combo->currentText()) : QString();
    // In join mode index 0 is an ordinary folder.
    if (index != 0 || m_joinMode) {
        m_sameAsInput = false;
        m_currentDirectory = currentText;
    } else {
        m_sameAsInput = true;
        m_currentDirectory = SAME_AS_INPUT_PATH;
    }
    emit DestinationDirectoryChanged(GetDestinationDirectory(), m_sameAsInput);
}

void DestinationDirectoryMediator::OnComboBoxTextChanged(const QString& path)
{
    m_sameAsInput = false;
    m_currentDirectory = QDir::toNativeSeparators(path);
    emit DestinationDirectoryChanged(GetDestinationDirectory(), false);
}

void DestinationDirectoryMediator::OnJoin(bool isJoin)
{
    // Set first, because SelectionPath reads it.
    m_joinMode = isJoin;
    SelectionPath(m_selectedIndex);
    QComboBox* combo = m_mainForm.GetDestinationComboBox();
    if (!combo)
        return;
    if (isJoin)
        combo->removeItem(0);
    else
        combo->insertItem(0, tr("The output folder is the same as input"));
}

} // namespace Velmora
