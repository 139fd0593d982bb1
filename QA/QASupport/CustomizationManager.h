#pragma once

#include "BaseFacets/ioPath.h"
#include "BaseProgram/ConfigFile.h"
#include "ProgramShell/ICustomizationManager.h"

#include <memory>

namespace Velmora::QA {

// Wraps the real customization for tests: the product version comes from the test
// configuration file's "GetProductVersion" when it has one; every other answer is the real one.
class CustomizationManager : public virtual App::ICustomizationManager
{
public:
    // Throws std::invalid_argument when `real` is null, which is what lets the forwarding methods
    // use m_real unchecked. A configuration file that cannot be opened is not an error for the
    // caller.
    CustomizationManager(const ioPath& testConfigPath,
                         const std::shared_ptr<App::ICustomizationManager>& real);
    ~CustomizationManager() override;

    // Acts on the shared wrapped object, so the locale also changes for code that holds that
    // object directly.
    void SetCurrentLocale(const std::string& locale) override { m_real->SetCurrentLocale(locale); }
    // Gives the wrapped object's reader, not the test configuration; a version read through it is
    // not overridden.
    std::shared_ptr<const App::IConfigReader> GetReader() const override { return m_real->GetReader(); }
    void UpdateControls(QObject* root) const override { m_real->UpdateControls(root); }

    std::string GetOrganizationId() const override { return m_real->GetOrganizationId(); }
    std::string GetOrganizationName() const override { return m_real->GetOrganizationName(); }
    std::string GetPartnerName() const override { return m_real->GetPartnerName(); }
    std::string GetBuildName() const override { return m_real->GetBuildName(); }

    // The one answer that can differ from the wrapped object. The text in the test file is split
    // at dots, so "2.5.1" is read as the parts 2, 5 and 1.
    Core::Version GetProductVersion() const override;
    // The wrapped object makes this text without knowing of the test file, so it can disagree with
    // GetProductVersion while an override is active.
    std::string GetProductFullVersion() const override { return m_real->GetProductFullVersion(); }
    std::string GetProductId() const override { return m_real->GetProductId(); }
    std::string GetProductName() const override { return m_real->GetProductName(); }
    // Comes from the wrapped object as well, so an overridden version does not show up in it.
    std::string GetProductNameVersioned() const override { return m_real->GetProductNameVersioned(); }
    std::string GetProductNonLocalizedName() const override { return m_real->GetProductNonLocalizedName(); }
    std::string GetProductNameWithOrganization() const override
    {
        return m_real->GetProductNameWithOrganization();
    }
    std::string GetProductNameAbout() const override { return m_real->GetProductNameAbout(); }
    std::string GetProductNameWithOrgVersioned() const override
    {
        return m_real->GetProductNameWithOrgVersioned();
    }

    std::string GetApplicationId() const override { return m_real->GetApplicationId(); }
    std::string GetApplicationName() const override { return m_real->GetApplicationName(); }
    std::string GetApplicationTitle() const override { return m_real->GetApplicationTitle(); }
    std::string GetApplicationBaseTitle() const override { return m_real->GetApplicationBaseTitle(); }
    std::string GetApplicationIconFilename() const override { return m_real->GetApplicationIconFilename(); }
    std::string GetApplicationAutoLaunchId() const override { return m_real->GetApplicationAutoLaunchId(); }
    std::string GetApplicationInteractionId() const override { return m_real->GetApplicationInteractionId(); }
    std::string GetModuleName() const override { return m_real->GetModuleName(); }
    std::string GetProductSettingsId() const override { return m_real->GetProductSettingsId(); }
    std::string GetApplicationSettingsId() const override { return m_real->GetApplicationSettingsId(); }

    bool AlwaysCheckForUpdates() const override { return m_real->AlwaysCheckForUpdates(); }
    bool IsStoreBuild() const override { return m_real->IsStoreBuild(); }
    bool IsStandalone() const override { return m_real->IsStandalone(); }

    std::string GetSupportEmailAddress() const override { return m_real->GetSupportEmailAddress(); }
    std::string GetTrackerInitializerString() const override { return m_real->GetTrackerInitializerString(); }
    std::string GetCustomAboutCaption() const override { return m_real->GetCustomAboutCaption(); }
    int GetStoreType() const override { return m_real->GetStoreType(); }
    bool IsStatisticsDisabled() const override { return m_real->IsStatisticsDisabled(); }
    bool IsUpdatesDisabled() const override { return m_real->IsUpdatesDisabled(); }
    std::string GetUrlOnFirstStart() const override { return m_real->GetUrlOnFirstStart(); }
    std::string GetProjectFileExtension() const override { return m_real->GetProjectFileExtension(); }
    std::string GetSingleInstanceId() const override { return m_real->GetSingleInstanceId(); }
    std::string GetProjectDefaultRootFolderName() const override
    {
        return m_real->GetProjectDefaultRootFolderName();
    }

    std::vector<std::string> GetHiddenMenuItems() const override { return m_real->GetHiddenMenuItems(); }
    bool IsTrial() const override { return m_real->IsTrial(); }
    bool IsBeta() const override { return m_real->IsBeta(); }
    bool IsFeedbackDisabled() const override { return m_real->IsFeedbackDisabled(); }
    bool IsTutorialDisabled() const override { return m_real->IsTutorialDisabled(); }

private:
    struct Impl
    {
        // Null when the file could not be opened; check it before use.
        std::unique_ptr<App::ConfigFile> testConfig;
        // Holds the reference that keeps m_real valid for the wrapper's whole life.
        std::shared_ptr<App::ICustomizationManager> real;
    };
    std::unique_ptr<Impl> m_impl;
    // Same object as m_impl->real, kept as a plain pointer for the forwarding calls. It does not
    // own, so whoever replaces one must replace the other.
    App::ICustomizationManager* m_real;
};

} // namespace Velmora::QA
