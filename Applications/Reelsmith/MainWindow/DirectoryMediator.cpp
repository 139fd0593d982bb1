/*
 * Keeps the output-folder choice of one combo box in step with the current folder, its index and a
 * stored history. A change in the combo runs OnComboBoxItemSelected(), which takes the new text as
 * the current folder, then SetCurrentIndex(), which stores the index and writes the settings.
 * Filling the list runs with the combo's signals blocked, so that a rebuild does not pass for a
 * choice by the user. The settings keys are pure virtual, so a derived class supplies them and has
 * to start the load. Load the history before the combo can change, because each change writes the
 * history held at that moment.
 */
#include "DirectoryMediator.h"

#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "BaseFacets/PropertySerializer.h"
#include "LoomToolbox/DialogService.h"
#include "LoomToolbox/FileSystem.h"
#include "LoomToolbox/SystemActions.h"
#include "TranscodeBase/Settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStandardPaths>

#include <glog/logging.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

const char* const kContext = "DirectoryMediator";
const char* const kRootName = "lastDestinationDirectories";
// These two keys are how LoadLastDirectories() tells a folder element from the index element. An
// element with neither key is skipped, so renaming one drops what is already stored under it.
const char* const kPathKey = "path";
const char* const kCurrentIndexKey = "currentIndex";

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString Tr(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

} // namespace

// The history is not loaded here: that needs KeySettingsHistory(), which does not exist until the
// derived class is constructed. The connections go through virtual slots, so overrides in a
// derived class are the ones called.
DirectoryMediator::DirectoryMediator(QWidget& parent, IWidgetProvider& provider, QObject* qtParent)
    : QObject(qtParent)
    , m_provider(provider)
    , m_parent(parent)
{
    if (QComboBox* combo = m_provider.GetDestinationComboBox()) {
        // Connected first, and so run first: the current folder is up to date when
        // SetCurrentIndex() saves.
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &DirectoryMediator::OnComboBoxItemSelected);
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &DirectoryMediator::SetCurrentIndex);
    }
}

DirectoryMediator::~DirectoryMediator() = default;

QString DirectoryMediator::SameAsInputText()
{
    return Tr("The output folder is the same as input");
}

// Checks run from cheap to costly, and the disk is touched only after the text has passed. Each
// failure shows one message and returns false. An empty request stands for the current folder, so
// the "can't be empty" message appears only when both are empty.
bool DirectoryMediator::CreateDestinationDirectory(const QString& requested) const
{
    const QString title = Tr("Cannot open folder");
    const QString path = requested.isEmpty() ? Native(m_currentDirectory) : requested;
    if (path.isEmpty()) {
        m_provider.ShowErrorBox(title, Tr("Invalid destination path. The path can't be empty"));
        return false;
    }
    const QString cannotAccess = Tr("Invalid destination path. Can't access the specified output folder");
    // A relative path would depend on the working directory of the process, and the root itself is
    // refused as an output folder.
    if (QDir::isRelativePath(path) || QDir(path).isRoot()) {
        m_provider.ShowErrorBox(title, cannotAccess);
        return false;
    }

    // Besides the listed characters, this matches a part that begins or ends with a space, such as
    // "my " in "/Volumes/Out/my ".
    static const QRegularExpression forbidden(QStringLiteral("[:*?\"<>|]|^ | $"));
    const QStringList parts = path.split(QDir::separator(), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!forbidden.match(part).hasMatch())
            continue;
        // Lets a drive pass: in "C:\Out" the part "C:" holds a forbidden colon, but it starts the
        // path and does not occur again. A part such as "a:b" in "/Out/a:b" gets no such pass,
        // because the path starts with the separator.
        const bool leadingPart = path.startsWith(part) && path.indexOf(part, 1) < 0;
        if (leadingPart)
            continue;
        m_provider.ShowErrorBox(
            title, Tr("Invalid destination path. The path can't contain the following characters: *?\"<>|"));
        return false;
    }

    // mkpath() also succeeds for a folder that exists already, which may still refuse new files,
    // hence the second test.
    if (!QDir().mkpath(path) || !Velmora::Util::CanCreateFileIn(path)) {
        m_provider.ShowErrorBox(title, cannotAccess);
        return false;
    }
    return true;
}

// Rebuilds the entries as the same-as-input line (left out in join mode), the default folder, then
// the history with the oldest first. The default folder is added in either mode, so the list is
// not left empty and the index can be clamped to a real entry.
void DirectoryMediator::SetDirectoriesList()
{
    QComboBox* combo = m_provider.GetDestinationComboBox();
    if (!combo)
        return;
    const QString remembered = Native(m_currentDirectory);
    // clear(), addItem() and setCurrentIndex() would otherwise emit currentIndexChanged, and the
    // slots would overwrite the current folder and save in the middle of the rebuild.
    const QSignalBlocker blocker(combo);
    combo->clear();
    if (!m_join)
        combo->addItem(SameAsInputText());
    combo->addItem(GetDefaultDestinationPath());
    for (const QString& folder : m_history)
        combo->addItem(folder);
    int index = indexOf(remembered);
    if (index < 0)
        index = 0;
    if (index >= combo->count())
        index = combo->count() - 1;
    combo->setCurrentIndex(index);
}

QString DirectoryMediator::GetDestinationDirectory() const
{
    return Native(m_currentDirectory);
}

// Selects the entry with exactly this text, or adds one at the end. The added entry stays in the
// combo only until the next SetDirectoriesList(), as it is not put in the history here.
void DirectoryMediator::SetDestinationDirectory(const QString& path)
{
    const QString native = Native(path);
    if (QComboBox* combo = m_provider.GetDestinationComboBox()) {
        const int found = combo->findText(native, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found >= 0) {
            combo->setCurrentIndex(found);
        } else {
            combo->addItem(native);
            m_currentIndex = combo->count() - 1;
            combo->setCurrentIndex(m_currentIndex);
        }
    }
    // Set here as well as by the combo's signal, which does not come when the entry was already
    // current or there is no combo.
    m_currentDirectory = native;
}

// Changes the folder alone: the combo, the index and the settings stay as they are.
void DirectoryMediator::SetDestinationDirectoryInner(const QString& path)
{
    m_currentDirectory = Native(path);
}

int DirectoryMediator::HistoryLength() const
{
    const int length = Velmora::Mediators::ApplicationSettings().ReadInt(
        KeySettingsHistoryLenght(), Settings::targetHistoryLengthDefault);
    return std::max(length, 0); // a negative length keeps nothing
}

// Folders lying directly in the parent of the default folder, the default itself included, are not
// recorded. With a default of "/Movies/Lib", "/Movies/Lib" and "/Movies/Other" are skipped while
// "/Work/Out" is kept.
void DirectoryMediator::SaveCurrentDestinationDirectory()
{
    const QString current = Native(m_currentDirectory);
    if (current.isEmpty())
        return;
    const QString defaultPath = GetDefaultDestinationPath();
    const QString defaultParent = defaultPath.isEmpty() ? QString() : QFileInfo(defaultPath).absolutePath();
    if (QFileInfo(current).absolutePath() == defaultParent)
        return;
    // Removing before appending moves a known folder to the newest place: A, B, C with A used
    // again becomes B, C, A. Trimming then takes from the oldest end, and a length of 0 empties
    // the list.
    m_history.removeAll(current);
    m_history.append(current);
    const int length = HistoryLength();
    while (m_history.size() > length)
        m_history.removeFirst();
    // Rebuild first, so the stored index names the folder just used in the new order.
    SetDirectoriesList();
    // The rebuild blocked the combo's signals, so SetCurrentIndex() did not run and the index is
    // copied by hand before saving.
    if (QComboBox* combo = m_provider.GetDestinationComboBox())
        if (combo->currentIndex() >= 0)
            m_currentIndex = combo->currentIndex();
    SaveLastDirectories();
}

void DirectoryMediator::SetJoin(bool isJoin)
{
    m_join = isJoin;
}

// The customization and the application object may both be missing. The fallback name counts only
// when the settings hold no library value.
QString DirectoryMediator::LibraryPath()
{
    const auto customization = Velmora::Mediators::Customization();
    QString fallback = QString::fromUtf8(Settings::velmoraLibraryDefault);
    if (customization && customization->GetStoreType() == 1) {
        auto* app = Velmora::App::Application::Instance();
        const std::string name = app ? app->ApplicationName() : std::string();
        fallback = QString::fromStdString(name + " " + customization->GetOrganizationName());
    }
    const QString value =
        Velmora::Mediators::ApplicationSettings().ReadQString(Settings::velmoraLibrary, fallback);
    return Velmora::Util::GetVelmoraLibraryPath(value);
}

QString DirectoryMediator::GetDefaultDestinationPath() const
{
    return LibraryPath();
}

int DirectoryMediator::indexOf(const QString& path) const
{
    return int(m_history.indexOf(path));
}

// An absent or unreadable text leaves the history empty and the index untouched. With a length of
// 3, the stored A, B, A, C is walked from the end as C, A, B, and the older A is dropped, giving
// B, A, C.
void DirectoryMediator::LoadLastDirectories()
{
    m_history.clear();
    const std::string text =
        Velmora::Mediators::ApplicationSettings().ReadString(KeySettingsHistory(), std::string());
    if (text.empty())
        return;
    Velmora::Core::Property root;
    try {
        Velmora::Core::PropertySerializer::FromString(root, text, true);
    } catch (const std::exception& e) {
        LOG(ERROR) << "The output folder history \"" << KeySettingsHistory()
                   << "\" cannot be read: " << e.what();
        return;
    }
    std::vector<std::string> stored;
    for (const Velmora::Core::Property& element : root) {
        if (const Velmora::Core::Property* path = element.GetChild(kPathKey)) {
            stored.push_back(path->GetValueT<std::string>(std::string()));
        } else if (const Velmora::Core::Property* index = element.GetChild(kCurrentIndexKey)) {
            const int value = int(index->GetValueT<long long>(0));
            if (VerifyLoadedIndex(value))
                m_currentIndex = value;
        }
    }
    // Newest last: repeats and entries past the length (a list written by other versions or by
    // hand) are dropped before any is checked, the newest use of each folder kept.
    const int length = HistoryLength();
    std::unordered_set<std::string> seen;
    QStringList kept;
    for (auto it = stored.rbegin(); it != stored.rend() && kept.size() < length; ++it) {
        if (!seen.insert(*it).second)
            continue;
        const QString folder = QString::fromUtf8(it->c_str());
        if (VerifyLoadedDirectory(folder))
            kept.prepend(folder);
    }
    m_history = kept;
    // With an empty history MaxIndex() is -1, so a positive index falls back to 0 as well.
    if (m_currentIndex > MaxIndex())
        m_currentIndex = 0;
}

// Writes one array element per folder, oldest first, and one last element for the index, the
// layout LoadLastDirectories() reads back.
void DirectoryMediator::SaveLastDirectories()
{
    Velmora::Core::Property root(kRootName, std::string());
    root.SetArrayType();
    for (const QString& folder : m_history) {
        Velmora::Core::Property element;
        element.SetArrayType();
        element.CreateChildT<std::string>(kPathKey, folder.toUtf8().toStdString());
        root.Add(std::move(element));
    }
    Velmora::Core::Property indexElement;
    indexElement.SetArrayType();
    indexElement.CreateChildT<long long>(kCurrentIndexKey, m_currentIndex);
    root.Add(std::move(indexElement));
    Velmora::Mediators::ApplicationSettings().Write(KeySettingsHistory(),
                                                    Velmora::Core::PropertySerializer::ToString(root, true));
}

void DirectoryMediator::Init(int index)
{
    m_currentIndex = index;
    if (QComboBox* combo = m_provider.GetDestinationComboBox())
        combo->setCurrentIndex(index);
    // Called directly because setCurrentIndex() emits nothing when the index is already current,
    // and the folder would then not be taken from the combo.
    OnComboBoxItemSelected(index);
}

// A hook for derived classes: returning false leaves a stored folder out of the loaded history.
bool DirectoryMediator::VerifyLoadedDirectory(const QString&) const
{
    return true;
}

bool DirectoryMediator::VerifyLoadedIndex(int) const
{
    return true;
}

int DirectoryMediator::MaxIndex() const
{
    return int(m_history.size()) - 1;
}

void DirectoryMediator::OnComboBoxItemSelected(int)
{
    if (QComboBox* combo = m_provider.GetDestinationComboBox())
        m_currentDirectory = Native(combo->currentText());
}

void DirectoryMediator::OnDestinationBrowseClicked()
{
    QString start = Native(m_currentDirectory);
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The output folder is made at the first conversion: until then the dialog opens where it
    // will be made.
    start = Velmora::ExistingFolderFor(start);
    const QString folder = Velmora::Util::AskFolder(&m_parent, Tr("Choose Directory"), start);
    // An empty answer means that the dialog was cancelled, and the current folder stays.
    if (!folder.isEmpty())
        SetDestinationDirectory(folder);
}

void DirectoryMediator::OnDestinationOpenClicked()
{
    // The folder may not exist yet, so it is validated and created before it is shown. The empty
    // argument stands for the current folder.
    if (CreateDestinationDirectory(QString()))
        Velmora::Util::RevealOrReport(Native(m_currentDirectory), true);
}

void DirectoryMediator::SetCurrentIndex(int index)
{
    m_currentIndex = index;
    SaveLastDirectories();
}
