/*
 * Declares the lookup and opening of numbered links; it shares ownership of the customization and
 * keeps no addresses itself, so a lookup reads them afresh.
 */
#pragma once

#include "ProgramShell/ICustomizationManager.h"
#include "ProgramShell/ILinksManager.h"

#include <memory>

namespace Velmora::App {

// Addresses come from the customization, key "Links/<number>".
class LinksManager : public ILinksManager
{
public:
    explicit LinksManager(std::shared_ptr<const ICustomizationManager> customization);
    QString GetUrl(int key) const override;
    bool OpenUrl(int key) const override;

private:
    std::shared_ptr<const ICustomizationManager> m_customization;
};

} // namespace Velmora::App
