/*
 * Gives preset code its settings, customization strings, first-launch flag and preset file paths.
 * Settings and customization lookups try an installed override first, then the application object,
 * and end in a default: a store in memory or an empty string. The overrides are checked on every
 * call and are held in statics without a lock, so install them before other threads start looking
 * things up.
 */
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"

#include "Applications/Reelsmith/Statistics/AppLaunchCounter.h"
#include "ProgramShell/Application.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace Velmora::Presets {
namespace {

// Store used when the process has no application object and no store was installed.
class MemorySettings : public App::ISettingsManager
{
public:
    QVariant ReadValue(const std::string& key, const QVariant& defaultValue) const override
    {
        QMutexLocker lock(&m_mutex);
        return m_values.value(QString::fromStdString(key), defaultValue);
    }
    void WriteValue(const std::string& key, const QVariant& value) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(QString::fromStdString(key), value);
    }
    bool Contains(const std::string& key) const override
    {
        QMutexLocker lock(&m_mutex);
        return m_values.contains(QString::fromStdString(key));
    }
    void Remove(const std::string& key) override
    {
        QMutexLocker lock(&m_mutex);
        m_values.remove(QString::fromStdString(key));
    }
    void Sync() override {}
    QString GetId() const override { return QStringLiteral("presets-memory"); }

private:
    // Mutable because the const readers lock it too.
    mutable QMutex m_mutex;
    QMap<QString, QVariant> m_values;
};

// Returns a reference, so the same function serves for reading and for installing. The static is
// built on first use, whatever the order of static initialization elsewhere.
std::shared_ptr<App::ISettingsManager>& SettingsOverride()
{
    static std::shared_ptr<App::ISettingsManager> settings;
    return settings;
}

std::function<std::string(const std::string&)>& CustomizationOverride()
{
    static std::function<std::string(const std::string&)> lookup;
    return lookup;
}

} // namespace

std::shared_ptr<App::ISettingsManager> GetSettings()
{
    if (SettingsOverride())
        return SettingsOverride();
    if (auto* app = App::Application::Instance()) {
        if (auto settings = app->GetSettingsManager())
            return settings;
    }
    // Built once and shared by later calls, so a value written through one returned pointer is
    // read back through the next. Its contents end with the process.
    static const auto fallback = std::make_shared<MemorySettings>();
    return fallback;
}

// A null pointer brings back the normal lookup. Holders of the previous store keep it alive
// through their own pointers.
void SetSettingsOverride(std::shared_ptr<App::ISettingsManager> settings)
{
    SettingsOverride() = std::move(settings);
}

std::string GetCustomizationString(const std::string& key)
{
    // An empty string from the override is final: the application is not asked as well.
    if (CustomizationOverride())
        return CustomizationOverride()(key);
    if (auto* app = App::Application::Instance()) {
        if (auto manager = app->GetCustomizationManager()) {
            if (auto reader = manager->GetReader())
                return reader->GetString(key, std::string());
        }
    }
    return {};
}

void SetCustomizationOverride(std::function<std::string(const std::string&)> lookup)
{
    CustomizationOverride() = std::move(lookup);
}

bool IsFirstLaunch()
{
    try {
        auto& counter = Converter::AppLaunchCounter::GetInstance();
        // Counts 0 and 1 both pass, 2 does not. The initialization test comes first, so an unready
        // counter gives false whatever its count.
        return counter.IsInitialized() && counter.GetLaunchCount() <= 1;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Velmora::Presets

#include "ProgramShell/Paths.h"
#include "TranscodeBase/Settings.h"

#include <QDir>

namespace Velmora::Presets {

std::string StandardPresetsPath()
{
    return QDir(App::ResourcesFolder() + QStringLiteral("/Presets"))
        .filePath(QString::fromUtf8(Settings::standardPresetsFilenameDefault))
        .toStdString();
}

std::string UserPresetsPath()
{
    return Settings::UserPresetsPath();
}

} // namespace Velmora::Presets
