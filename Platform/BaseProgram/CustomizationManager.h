/*
 * Exposes an INI file as typed product properties, with most getters reading one key on each call.
 * Text reads a key as it is, while Localized prefers the variant for the current locale, so those
 * getters can change their answer after SetCurrentLocale. Flags and numbers carry their default at
 * the call. The file data stays fixed after construction; the mutex protects the locale alone.
 */
#pragma once

#include "BaseFacets/ioPath.h"
#include "BaseProgram/ConfigFile.h"
#include "ProgramShell/ICustomizationManager.h"
#include "Velmora/Exception.h"

#include <memory>
#include <mutex>

namespace Velmora::App {

// The product's customization, read from an INI file. A relative file name is looked up in the
// program's resources folder. Icon file names in the file are relative to that folder too.
class CustomizationManager : public ICustomizationManager
{
public:
    struct CustomizationError : virtual Velmora::Exception
    {
        using Velmora::Exception::Exception;
    };

    // Throws ConfigFile::OpenFileError when the file cannot be read.
    explicit CustomizationManager(const ioPath& fileName);

    // Affects later calls only; strings already returned keep their old language. An empty locale
    // selects the plain keys.
    void SetCurrentLocale(const std::string& locale) override;
    std::string GetCurrentLocale() const;
    // Shares ownership, so the reader stays usable after the manager is gone. It gives raw values:
    // the caller has to build locale-specific keys itself.
    std::shared_ptr<const IConfigReader> GetReader() const override { return m_file; }
    void UpdateControls(QObject* root) const override;

    std::string GetOrganizationId() const override { return Text("OrganizationId"); }
    std::string GetOrganizationName() const override { return Text("OrganizationName"); }
    std::string GetPartnerName() const override { return Text("PartnerName"); }
    std::string GetBuildName() const override { return Text("BuildName"); }

    Core::Version GetProductVersion() const override;
    // Falls back to the text of GetProductVersion when "ProductFullVersion" is missing or empty.
    std::string GetProductFullVersion() const override;
    std::string GetProductId() const override { return Text("ProductId"); }
    std::string GetProductName() const override { return Localized("ProductName"); }
    // Uses the localized name, so the result depends on the current locale; the other composed
    // product names do as well.
    std::string GetProductNameVersioned() const override;
    // Reads the same key as GetProductName but ignores the locale, which keeps the result stable
    // when the language changes.
    std::string GetProductNonLocalizedName() const override { return Text("ProductName"); }
    std::string GetProductNameWithOrganization() const override;
    // Falls back to GetProductName when no about text is found for the locale or under the plain
    // key.
    std::string GetProductNameAbout() const override;
    std::string GetProductNameWithOrgVersioned() const override;

    std::string GetApplicationId() const override { return Text("ApplicationId"); }
    std::string GetApplicationName() const override { return Text("ApplicationName"); }
    std::string GetApplicationTitle() const override { return Localized("ApplicationTitle"); }
    std::string GetApplicationBaseTitle() const override { return Text("ApplicationBaseTitle"); }
    // Returns a full path, or an empty string when no icon is configured. The file's existence is
    // not checked.
    std::string GetApplicationIconFilename() const override;
    std::string GetApplicationAutoLaunchId() const override { return Text("ApplicationAutoLaunchId"); }
    std::string GetApplicationInteractionId() const override { return Text("ApplicationInteractionId"); }
    std::string GetModuleName() const override { return Text("ModuleName"); }
    std::string GetProductSettingsId() const override { return Text("ProductSettingsId"); }
    std::string GetApplicationSettingsId() const override { return Text("ApplicationSettingsId"); }

    bool AlwaysCheckForUpdates() const override { return m_file->GetBool("AlwaysCheckForUpdates", false); }
    bool IsStoreBuild() const override { return m_file->GetBool("StoreBuild", false); }
    // Unlike the other flags this one defaults to true, so a build must state "Standalone=false"
    // to turn it off. An empty value also reads as false.
    bool IsStandalone() const override { return m_file->GetBool("Standalone", true); }

    std::string GetSupportEmailAddress() const override { return Text("SupportEmailAddress"); }
    std::string GetTrackerInitializerString() const override { return Text("TrackerInitializerString"); }
    std::string GetCustomAboutCaption() const override { return Localized("CustomAboutCaption"); }
    // A missing key and a value that is not a whole number both give 0, the same as an explicit 0.
    int GetStoreType() const override { return m_file->GetInt("StoreType", 0); }
    bool IsStatisticsDisabled() const override { return m_file->GetBool("StatisticsDisabled", false); }
    bool IsUpdatesDisabled() const override { return m_file->GetBool("UpdatesDisabled", false); }
    std::string GetUrlOnFirstStart() const override { return Text("UrlOnFirstStart"); }
    std::string GetProjectFileExtension() const override { return Text("ProjectFileExtension"); }
    std::string GetSingleInstanceId() const override { return Text("SingleInstanceId"); }
    std::string GetProjectDefaultRootFolderName() const override
    {
        return Text("ProjectDefaultRootFolderName");
    }

    // The entries are Qt object names, not visible captions; UpdateControls compares them with
    // objectName. The list is built anew on each call.
    std::vector<std::string> GetHiddenMenuItems() const override
    {
        return m_file->GetList("HiddenMenuItems");
    }
    bool IsTrial() const override { return m_file->GetBool("Trial", false); }
    bool IsBeta() const override { return m_file->GetBool("Beta", false); }
    bool IsFeedbackDisabled() const override { return m_file->GetBool("FeedbackDisabled", false); }
    bool IsTutorialDisabled() const override { return m_file->GetBool("TutorialDisabled", false); }

private:
    // A missing key gives an empty string, so callers can't tell it from a key with an empty
    // value.
    std::string Text(const std::string& key) const { return m_file->GetString(key); }
    // "<key>_<locale>" when the file has it for the current locale, else "<key>".
    std::string Localized(const std::string& key) const;

    // Set in the constructor and not replaced later, which is why getters read it without the
    // lock.
    std::shared_ptr<ConfigFile> m_file;
    // Guards m_locale; mutable so that const getters can lock it. It is not recursive, so
    // GetCurrentLocale must not be called while it is held.
    mutable std::mutex m_mutex;
    std::string m_locale;
};

} // namespace Velmora::App
