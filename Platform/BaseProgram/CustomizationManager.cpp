/*
 * Answers questions about the product from a ConfigFile loaded once by the constructor. Composite
 * names are built from the simpler getters, and some values fall back to another when their key is
 * missing or empty. The current locale is the one piece of state that changes afterwards, and it
 * is read and written under the mutex.
 */
#include "CustomizationManager.h"

#include "ProgramShell/Paths.h"

#include <QAction>
#include <QDir>
#include <QObject>
#include <QWidget>

#include <algorithm>

namespace Velmora::App {

namespace {

// An absolute name is returned untouched; any other is joined to the resources folder.
ioPath Resolve(const ioPath& fileName)
{
    const QString name = fileName.ToQString();
    if (QDir::isAbsolutePath(name))
        return fileName;
    return ioPath::FromQString(QDir(ResourcesFolder()).filePath(name));
}

} // namespace

CustomizationManager::CustomizationManager(const ioPath& fileName)
    : m_file(std::make_shared<ConfigFile>(Resolve(fileName)))
{
}

void CustomizationManager::SetCurrentLocale(const std::string& locale)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_locale = locale;
}

std::string CustomizationManager::GetCurrentLocale() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_locale;
}

std::string CustomizationManager::Localized(const std::string& key) const
{
    // The locale is copied once, so the test and the read use the same key even if another thread
    // changes it in between. For "ProductName" and "de" the key is "ProductName_de"; if present
    // but empty, it still wins over the plain key.
    const std::string locale = GetCurrentLocale();
    if (!locale.empty() && m_file->HasKey(key + "_" + locale))
        return m_file->GetString(key + "_" + locale);
    return m_file->GetString(key);
}

// Only hides, so calling it again does not bring an item back, and controls created later need
// another call.
void CustomizationManager::UpdateControls(QObject* root) const
{
    if (!root)
        return;
    for (const std::string& name : GetHiddenMenuItems()) {
        const QString objectName = QString::fromStdString(name);
        QList<QObject*> matches = root->findChildren<QObject*>(objectName);
        // findChildren does not return the object it is called on, so the root is matched
        // separately.
        if (root->objectName() == objectName)
            matches.prepend(root);
        for (QObject* object : matches) {
            if (auto* action = qobject_cast<QAction*>(object))
                action->setVisible(false);
            else if (auto* widget = qobject_cast<QWidget*>(object))
                widget->setVisible(false);
        }
    }
}

Core::Version CustomizationManager::GetProductVersion() const
{
    return Core::Util::VersionFromString(Text("ProductVersion"), ".");
}

std::string CustomizationManager::GetProductFullVersion() const
{
    const std::string full = Text("ProductFullVersion");
    return full.empty() ? GetProductVersion().ToString() : full;
}

std::string CustomizationManager::GetProductNameVersioned() const
{
    return GetProductName() + " " + GetProductVersion().ToString();
}

std::string CustomizationManager::GetProductNameWithOrganization() const
{
    return GetOrganizationName() + " " + GetProductName();
}

std::string CustomizationManager::GetProductNameAbout() const
{
    const std::string about = Localized("ProductNameAbout");
    return about.empty() ? GetProductName() : about;
}

std::string CustomizationManager::GetProductNameWithOrgVersioned() const
{
    return GetProductNameWithOrganization() + " " + GetProductVersion().ToString();
}

std::string CustomizationManager::GetApplicationIconFilename() const
{
    // Tested before resolving, since an empty name would resolve to the resources folder itself.
    const std::string icon = Text("ApplicationIconFilename");
    if (icon.empty())
        return icon;
    return Resolve(ioPath(icon)).utf8();
}

} // namespace Velmora::App
