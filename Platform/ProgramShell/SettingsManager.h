#pragma once

#include "ProgramShell/ISettingsManager.h"
#include "ProgramShell/ISettingsManagerObserver.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace Velmora::App {

// Settings store over an INI file "<id>.ini" in the organization's folder of the user's
// configuration location (~/.config/<organization>/), kept across runs. Thread-safe.
//
// The values live in memory: a write is seen by every reader at once, and the file is written
// afterwards by a thread of the store's own (a write never waits for the disk, nor does a read
// wait for the file being written). Sync writes the file before it returns, and so does the
// destructor of the last store of the file: nothing written is lost at exit. Stores of one file
// in one process share their values.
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

    // The values of one file and its writer, shared by the stores of that file in the process.
    struct Values;

private:
    QString m_id;
    std::shared_ptr<Values> m_values;
    Core::EventHandlerList<ISettingsManagerObserver> m_observers;
};

} // namespace Velmora::App
