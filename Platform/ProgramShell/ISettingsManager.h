#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>

namespace Velmora::App {

class ISettingsManagerObserver;

// A persistent store of named values. Keys are UTF-8 texts; "/" separates groups.
class ISettingsManager
{
public:
    // Id of the store that keeps the mail settings.
    static const char* const NAME_EMAIL_SETTINGS;
    // Product-store keys of the automatic update check and of the statistics consent.
    static constexpr const char* KEY_AUTOUPDATE = "AutoUpdate";
    static constexpr bool DEFAULT_AUTOUPDATE = false;
    static constexpr const char* KEY_STATISTICS = "SendStatistics";
    static constexpr bool DEFAULT_STATISTICS = false;

    virtual ~ISettingsManager() = default;

    virtual QVariant ReadValue(const std::string& key, const QVariant& defaultValue) const = 0;
    virtual void WriteValue(const std::string& key, const QVariant& value) = 0;
    virtual bool Contains(const std::string& key) const = 0;
    virtual void Remove(const std::string& key) = 0;
    // Writes pending changes to permanent storage.
    virtual void Sync() = 0;
    virtual QString GetId() const = 0;
    // Observers of changed values; a store that reports nothing ignores them.
    virtual void AddObserver(ISettingsManagerObserver*) {}
    virtual void RemoveObserver(ISettingsManagerObserver*) {}

    bool ReadBool(const std::string& key, bool defaultValue) const;
    int ReadInt(const std::string& key, int defaultValue) const;
    long long ReadInt64(const std::string& key, long long defaultValue) const;
    std::uint64_t ReadUInt64(const std::string& key, std::uint64_t defaultValue) const;
    double ReadDouble(const std::string& key, double defaultValue) const;
    std::string ReadString(const std::string& key, const std::string& defaultValue) const;
    QString ReadQString(const std::string& key, const QString& defaultValue) const;

    void Write(const std::string& key, bool value) { WriteValue(key, value); }
    void Write(const std::string& key, int value) { WriteValue(key, value); }
    void Write(const std::string& key, long long value) { WriteValue(key, qlonglong(value)); }
    void Write(const std::string& key, std::uint64_t value) { WriteValue(key, qulonglong(value)); }
    void Write(const std::string& key, double value) { WriteValue(key, value); }
    void Write(const std::string& key, const std::string& value)
    {
        WriteValue(key, QString::fromStdString(value));
    }
    void Write(const std::string& key, const char* value) { WriteValue(key, QString::fromUtf8(value)); }
    void Write(const std::string& key, const QString& value) { WriteValue(key, value); }
};

} // namespace Velmora::App
