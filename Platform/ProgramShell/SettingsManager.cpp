/*
 * Keeps settings in memory and writes them to an INI file in the background. All stores opened for
 * the same file share one Values object, found through a process-wide table of weak pointers, so
 * they see each other's writes at once. A write changes the map under the lock, schedules a save
 * and then tells the observers of that store only. The last store to close a file writes out what
 * is pending and removes the table entry. The typed reads all go through ReadValue and convert its
 * result.
 */
#include "SettingsManager.h"

#include "BaseFacets/FileUtils.h"
#include "BaseFacets/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include <map>
#include <mutex>

#include <glog/logging.h>

namespace Velmora::App {

const char* const ISettingsManager::NAME_EMAIL_SETTINGS = "MailSettings";

namespace {

// A key as the INI file keeps it: no slash at either end, none doubled.
QString Key(const std::string& key)
{
    const QString given = QString::fromUtf8(key.data(), int(key.size()));
    QString normal;
    normal.reserve(given.size());
    // "/Window//Size/" becomes "Window/Size": a slash is dropped at the start or after another
    // slash, and one left at the end is cut afterwards.
    for (const QChar c : given) {
        if (c == '/' && (normal.isEmpty() || normal.endsWith('/')))
            continue;
        normal += c;
    }
    if (normal.endsWith('/'))
        normal.chop(1);
    return normal;
}

// Keeps a name to a single path component: "a/b" becomes "a_b", while a blank name, "." or ".."
// gives the fallback.
QString SafeFilePart(QString text, const QString& fallback)
{
    text.replace('/', '_').replace('\\', '_');
    return text.trimmed().isEmpty() || text == "." || text == ".." ? fallback : text;
}

} // namespace

bool ISettingsManager::ReadBool(const std::string& key, bool defaultValue) const
{
    // There is no failed conversion here: a text counts as false when it is empty, "0" or "false",
    // and as true otherwise.
    return ReadValue(key, defaultValue).toBool();
}

int ISettingsManager::ReadInt(const std::string& key, int defaultValue) const
{
    // A stored value that is no number, or does not fit the type, gives the default just as a
    // missing key does. The other numeric reads work the same way.
    bool ok = false;
    const int value = ReadValue(key, defaultValue).toInt(&ok);
    return ok ? value : defaultValue;
}

long long ISettingsManager::ReadInt64(const std::string& key, long long defaultValue) const
{
    bool ok = false;
    const long long value = ReadValue(key, qlonglong(defaultValue)).toLongLong(&ok);
    return ok ? value : defaultValue;
}

std::uint64_t ISettingsManager::ReadUInt64(const std::string& key, std::uint64_t defaultValue) const
{
    bool ok = false;
    const std::uint64_t value = ReadValue(key, qulonglong(defaultValue)).toULongLong(&ok);
    return ok ? value : defaultValue;
}

double ISettingsManager::ReadDouble(const std::string& key, double defaultValue) const
{
    bool ok = false;
    const double value = ReadValue(key, defaultValue).toDouble(&ok);
    return ok ? value : defaultValue;
}

std::string ISettingsManager::ReadString(const std::string& key, const std::string& defaultValue) const
{
    return ReadValue(key, QString::fromStdString(defaultValue)).toString().toStdString();
}

QString ISettingsManager::ReadQString(const std::string& key, const QString& defaultValue) const
{
    return ReadValue(key, defaultValue).toString();
}

QString SettingsManager::FileNameFor(const QString& id, const QString& organization)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + '/' + SafeFilePart(organization, "Velmora") + '/' + SafeFilePart(id, "Settings") + ".ini";
}

struct SettingsManager::Values
{
    // Reads the file.
    explicit Values(QString path);

    // The values changed: the file is to be written again, by the writer.
    void Changed();
    // Writes the values as they are now, when they changed since the last write.
    void Save();

    const QString file;
    std::mutex mutex; // the values and the flags
    QMap<QString, QVariant> values;
    // Set by a change and cleared when Save takes its copy, so a Save without changes leaves the
    // file alone.
    bool dirty = false;
    // True while a save waits in the queue, so a run of changes posts a single task.
    bool savePosted = false;
    std::mutex fileMutex; // one write of the file at a time
    // Declared last and so destroyed first, while the members its tasks use still exist.
    Core::WorkPool writer{Core::WorkPool::Background("rs-settings")};
};

namespace {

// The values of each file, while a store of it lives. Never destroyed: stores kept to the end
// of the process still find it.
std::mutex& OpenFilesMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::map<QString, std::weak_ptr<SettingsManager::Values>>& OpenFiles()
{
    static auto* files = new std::map<QString, std::weak_ptr<SettingsManager::Values>>;
    return *files;
}

} // namespace

SettingsManager::Values::Values(QString path)
    : file(std::move(path))
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    // A damaged file is kept aside in a copy and the store starts from the defaults: nothing
    // of it, not even the lines that could be read, goes into the new file. Sections are parsed
    // when first read: read them all.
    const QStringList keys = settings.allKeys();
    if (settings.status() == QSettings::FormatError) {
        const QString aside = Core::KeepCopyAside(file);
        LOG(ERROR) << "Settings file " << file.toStdString() << " is damaged; starting from the defaults; "
                   << (aside.isEmpty() ? std::string("no copy could be kept")
                                       : "a copy is kept as " + aside.toStdString());
        // The damaged file is removed only once a copy exists. Without one it stays in place until
        // the first save replaces its contents.
        if (!aside.isEmpty())
            QFile::remove(file);
        return;
    }
    for (const QString& key : keys)
        values.insert(key, settings.value(key));
}

void SettingsManager::Values::Changed()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        dirty = true;
        if (savePosted)
            return;
        savePosted = true;
    }
    writer.Post([this] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Cleared before saving, so a change made during the write posts a task of its own and
            // is not lost.
            savePosted = false;
        }
        Save();
    });
}

void SettingsManager::Values::Save()
{
    // Taken before the value lock and held for the whole write, so an older copy cannot overwrite
    // a newer one.
    const std::lock_guard<std::mutex> writing(fileMutex);
    QMap<QString, QVariant> now;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!dirty)
            return;
        // The flag is cleared and the values copied under one lock, so a change falls either into
        // this copy or into the next save. The lock is released before the disk is touched, and
        // readers do not wait for the write.
        dirty = false;
        now = values;
    }
    QSettings out(file, QSettings::IniFormat);
    // Starts from empty, so keys removed from memory also disappear from the file.
    out.clear();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        out.setValue(it.key(), it.value());
    out.sync();
    if (out.status() != QSettings::NoError)
        LOG(WARNING) << "Cannot write the settings file " << file.toStdString();
}

SettingsManager::SettingsManager(const QString& id, const QString& organization)
    : m_id(id)
{
    const QString file = FileNameFor(id, organization);
    // Held while the file is read as well, so two stores opened at the same time cannot load it
    // twice.
    std::lock_guard<std::mutex> lock(OpenFilesMutex());
    // A file not seen before gets an empty weak pointer here, and locking that gives null, just as
    // for an expired one.
    std::weak_ptr<Values>& open = OpenFiles()[file];
    m_values = open.lock();
    if (!m_values) {
        m_values = std::make_shared<Values>(file);
        open = m_values;
    }
}

SettingsManager::~SettingsManager()
{
    // The last store of the file writes it before another can read it again.
    std::lock_guard<std::mutex> lock(OpenFilesMutex());
    // The count can be relied on because stores take and drop their share only under this lock,
    // and the writer's tasks hold a plain pointer.
    if (m_values.use_count() == 1) {
        // A write under way ends; one only queued is dropped, as this one covers it.
        m_values->writer.Join();
        m_values->Save();
        // The key is read from the shared values, so the entry must go before the last reference
        // is dropped.
        OpenFiles().erase(m_values->file);
    }
    m_values.reset();
}

QVariant SettingsManager::ReadValue(const std::string& key, const QVariant& defaultValue) const
{
    const std::lock_guard<std::mutex> lock(m_values->mutex);
    return m_values->values.value(Key(key), defaultValue);
}

void SettingsManager::WriteValue(const std::string& key, const QVariant& value)
{
    QVariant before;
    {
        const std::lock_guard<std::mutex> lock(m_values->mutex);
        const QString name = Key(key);
        // Old value and new one are exchanged under one lock, which is released before observers
        // are told, so an observer may read or write the store itself.
        before = m_values->values.value(name);
        m_values->values.insert(name, value);
    }
    // A save is scheduled even for an equal value; only the notification is skipped. The number 5
    // equals a stored text "5". The bytes are compared too, since different byte arrays can give
    // the same text.
    m_values->Changed();
    // Values read back from the file are texts: compare as texts.
    if (before.isValid() && before.toString() == value.toString()
        && before.toByteArray() == value.toByteArray())
        return;
    if (m_observers.Size() == 0)
        return;
    const bool had = before.isValid();
    // Observers get the key as the caller spelled it, not in the form the map uses.
    m_observers.PerformForEachEventHandler([&](ISettingsManagerObserver* observer) {
        // The new value's type picks the call, and the old value is converted to it: a text "5"
        // replaced by the number 7 is reported as 5 before. Unsigned numbers go out as signed
        // ones, and types without a case of their own as strings.
        switch (int(value.type())) {
        case QMetaType::Bool:
            observer->SettingChangedBool(key, value.toBool(),
                                         had ? boost::optional<bool>(before.toBool()) : boost::none);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
            observer->SettingChangedInt(key, value.toInt(),
                                        had ? boost::optional<int>(before.toInt()) : boost::none);
            break;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            observer->SettingChangedInt64(
                key, value.toLongLong(), had ? boost::optional<long long>(before.toLongLong()) : boost::none);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            observer->SettingChangedDouble(key, value.toDouble(),
                                           had ? boost::optional<double>(before.toDouble()) : boost::none);
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            const QByteArray old = before.toByteArray();
            observer->SettingChangedByteArray(key, std::vector<unsigned char>(bytes.begin(), bytes.end()),
                                              had ? boost::optional<std::vector<unsigned char>>(
                                                  std::vector<unsigned char>(old.begin(), old.end()))
                                                  : boost::none);
            break;
        }
        default:
            observer->SettingChangedString(key, value.toString().toStdString(),
                                           had ? boost::optional<std::string>(before.toString().toStdString())
                                               : boost::none);
        }
    });
}

void SettingsManager::AddObserver(ISettingsManagerObserver* observer)
{
    m_observers.RegisterEventHandler(observer);
}

void SettingsManager::RemoveObserver(ISettingsManagerObserver* observer)
{
    m_observers.UnregisterEventHandler(observer);
}

bool SettingsManager::Contains(const std::string& key) const
{
    const std::lock_guard<std::mutex> lock(m_values->mutex);
    return m_values->values.contains(Key(key));
}

void SettingsManager::Remove(const std::string& key)
{
    {
        const std::lock_guard<std::mutex> lock(m_values->mutex);
        // The key and every key below it; no key: all of them.
        QMap<QString, QVariant>& values = m_values->values;
        const QString name = Key(key);
        if (name.isEmpty()) {
            values.clear();
        } else {
            values.remove(name);
            // The slash keeps neighbours apart: removing "Window" also takes "Window/Size" but
            // leaves "WindowState". The map is sorted, so the keys of the group lie together from
            // the lower bound on.
            const QString group = name + '/';
            for (auto it = values.lowerBound(group); it != values.end() && it.key().startsWith(group);)
                it = values.erase(it);
        }
    }
    // The removal is saved like a write, but observers are not told of it.
    m_values->Changed();
}

void SettingsManager::Sync()
{
    // Writes on the calling thread, after waiting for a write already under way, and does nothing
    // when no change is pending.
    m_values->Save();
}

QString SettingsManager::FileName() const
{
    return m_values->file;
}

} // namespace Velmora::App
