#pragma once

#include "BaseFacets/Version.h"

#include <memory>
#include <string>
#include <vector>

class QObject;

namespace Velmora::App {

// Read access to the raw key/value entries of a customization or configuration file.
class IConfigReader
{
public:
    virtual ~IConfigReader() = default;
    virtual bool HasKey(const std::string& key) const = 0;
    // The value as UTF-8 text; `defaultValue` when the key is missing.
    virtual std::string GetString(const std::string& key, const std::string& defaultValue = {}) const = 0;
};

// What the product's customization says about names, ids, version, switches and addresses.
class ICustomizationManager
{
public:
    virtual ~ICustomizationManager() = default;

    virtual void SetCurrentLocale(const std::string& locale) = 0;
    virtual std::shared_ptr<const IConfigReader> GetReader() const = 0;
    // Adjusts menus and dialogs of the given object tree to the product (hides switched-off items).
    virtual void UpdateControls(QObject* root) const = 0;

    virtual std::string GetOrganizationId() const = 0;
    virtual std::string GetOrganizationName() const = 0;
    virtual std::string GetPartnerName() const = 0;
    virtual std::string GetBuildName() const = 0;

    virtual Core::Version GetProductVersion() const = 0;
    virtual std::string GetProductFullVersion() const = 0;
    virtual std::string GetProductId() const = 0;
    virtual std::string GetProductName() const = 0;
    virtual std::string GetProductNameVersioned() const = 0;
    virtual std::string GetProductNonLocalizedName() const = 0;
    virtual std::string GetProductNameWithOrganization() const = 0;
    virtual std::string GetProductNameAbout() const = 0;
    virtual std::string GetProductNameWithOrgVersioned() const = 0;

    virtual std::string GetApplicationId() const = 0;
    virtual std::string GetApplicationName() const = 0;
    virtual std::string GetApplicationTitle() const = 0;
    virtual std::string GetApplicationBaseTitle() const = 0;
    virtual std::string GetApplicationIconFilename() const = 0;
    virtual std::string GetApplicationAutoLaunchId() const = 0;
    virtual std::string GetApplicationInteractionId() const = 0;
    virtual std::string GetModuleName() const = 0;
    virtual std::string GetProductSettingsId() const = 0;
    virtual std::string GetApplicationSettingsId() const = 0;

    virtual bool AlwaysCheckForUpdates() const = 0;
    virtual bool IsStoreBuild() const = 0;
    virtual bool IsStandalone() const = 0;

    virtual std::string GetSupportEmailAddress() const = 0;
    virtual std::string GetTrackerInitializerString() const = 0;
    virtual std::string GetCustomAboutCaption() const = 0;
    // 0: the program checks for updates itself; 1: a store does.
    virtual int GetStoreType() const = 0;
    virtual bool IsStatisticsDisabled() const = 0;
    virtual bool IsUpdatesDisabled() const = 0;
    virtual std::string GetUrlOnFirstStart() const = 0;
    virtual std::string GetProjectFileExtension() const = 0;
    virtual std::string GetSingleInstanceId() const = 0;
    virtual std::string GetProjectDefaultRootFolderName() const = 0;

    virtual std::vector<std::string> GetHiddenMenuItems() const = 0;
    virtual bool IsTrial() const = 0;
    virtual bool IsBeta() const = 0;
    virtual bool IsFeedbackDisabled() const = 0;
    virtual bool IsTutorialDisabled() const = 0;
};

} // namespace Velmora::App
