#pragma once

#include "BaseFacets/ioPath.h"
#include "ProgramShell/ICustomizationManager.h"
#include "Velmora/Exception.h"

#include <QStringList>

#include <map>
#include <string>

namespace Velmora::App {

// Key/value file in INI form ("key=value", optional "[Group]" sections read as "Group/key").
// Reads the whole file at construction.
class ConfigFile : public IConfigReader
{
public:
    struct OpenFileError : virtual Velmora::Exception
    {
        using Velmora::Exception::Exception;
    };

    // Throws OpenFileError when the file is missing, unreadable or not in INI form.
    explicit ConfigFile(const ioPath& path);

    bool HasKey(const std::string& key) const override;
    std::string GetString(const std::string& key, const std::string& defaultValue = {}) const override;
    bool GetBool(const std::string& key, bool defaultValue) const;
    int GetInt(const std::string& key, int defaultValue) const;
    // A comma-separated value as a list of trimmed, non-empty texts.
    std::vector<std::string> GetList(const std::string& key) const;

    const ioPath& GetPath() const { return m_path; }

private:
    ioPath m_path;
    std::map<std::string, QStringList> m_values;
};

} // namespace Velmora::App
