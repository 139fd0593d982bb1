#pragma once

#include "ProgramShell/ILinksManager.h"

#include <memory>

namespace Velmora::App {

// Opens web links by key (through the links manager) or by address, via the system actions.
class SimpleLinksOpener
{
public:
    explicit SimpleLinksOpener(std::shared_ptr<const ILinksManager> links);
    bool Open(int key) const;
    static bool OpenAddress(const QString& address);

private:
    std::shared_ptr<const ILinksManager> m_links;
};

} // namespace Velmora::App
