#pragma once

#include <boost/optional.hpp>

#include <string>
#include <vector>

namespace Velmora::App {

// Told of every value a settings store changes, on the writing thread, after the write. The
// optional holds the value the key had before, when it had one.
class ISettingsManagerObserver
{
public:
    virtual void SettingChangedBool(const std::string& key, bool value,
                                    const boost::optional<bool>& before) = 0;
    virtual void SettingChangedInt(const std::string& key, int value, const boost::optional<int>& before) = 0;
    virtual void SettingChangedString(const std::string& key, std::string value,
                                      const boost::optional<std::string>& before) = 0;
    virtual void SettingChangedByteArray(const std::string& key, std::vector<unsigned char> value,
                                         const boost::optional<std::vector<unsigned char>>& before) = 0;
    virtual void SettingChangedInt64(const std::string& key, long long value,
                                     const boost::optional<long long>& before) = 0;
    virtual void SettingChangedDouble(const std::string& key, double value,
                                      const boost::optional<double>& before) = 0;
    virtual ~ISettingsManagerObserver() = default;
};

} // namespace Velmora::App
