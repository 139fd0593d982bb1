#pragma once

#include "ProgramShell/ISettingsManager.h"
#include "ProgramShell/ISettingsManagerObserver.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <QMutex>
#include <QSettings>

#include <memory>

namespace Velmora::App {

// Settings store over an INI file "<id>.ini" in the organization's folder of the user's
// configuration location (~/.config/<organization>/), kept across runs. Thread-safe.
class SettingsManager : public ISettingsManager
{
public:
    SettingsManager(const QString& id, const QString& organization);
    ~SettingsManager() override;

    QVariant ReadValue(const std::string& key, const QVariant& defaultValue) const override;
    void WriteValue(const std::string& key, const QVariant& value) override;
    bool Contains(const std::string& key) const override;
    void Remove(const std::string& key) override;
    void Sync() override;
    QString GetId() const override { return m_id; }
    // A write that changes a value is reported to the observers after the store was written.
    void AddObserver(ISettingsManagerObserver* observer) override;
    void RemoveObserver(ISettingsManagerObserver* observer) override;

    QString FileName() const;
    static QString FileNameFor(const QString& id, const QString& organization);

private:
    QString m_id;
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    Core::EventHandlerList<ISettingsManagerObserver> m_observers;
};

} // namespace Velmora::App
