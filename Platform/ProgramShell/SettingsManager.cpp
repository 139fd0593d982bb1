#include "SettingsManager.h"

#include "BaseFacets/FileUtils.h"
#include "BaseFacets/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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
    for (const QChar c : given) {
        if (c == '/' && (normal.isEmpty() || normal.endsWith('/')))
            continue;
        normal += c;
    }
    if (normal.endsWith('/'))
        normal.chop(1);
    return normal;
}

QString SafeFilePart(QString text, const QString& fallback)
{
    text.replace('/', '_').replace('\\', '_');
    return text.trimmed().isEmpty() || text == "." || text == ".." ? fallback : text;
}

} // namespace

bool ISettingsManager::ReadBool(const std::string& key, bool defaultValue) const
{
    return ReadValue(key, defaultValue).toBool();
}

int ISettingsManager::ReadInt(const std::string& key, int defaultValue) const
{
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

SettingsManager::SettingsManager(const QString& id, const QString& organization)
    : m_id(id)
    , m_file(FileNameFor(id, organization))
    , m_writer(std::make_unique<Core::WorkPool>(Core::WorkPool::Background("rs-settings")))
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    auto settings = std::make_unique<QSettings>(m_file, QSettings::IniFormat);
    // A damaged file is kept aside in a copy and the store starts from the defaults: nothing
    // of it, not even the lines that could be read, goes into the new file. Sections are parsed
    // when first read: read them all.
    const QStringList keys = settings->allKeys();
    if (settings->status() == QSettings::FormatError) {
        const QString aside = Core::KeepCopyAside(m_file);
        LOG(ERROR) << "Settings file " << m_file.toStdString() << " is damaged; starting from the defaults; "
                   << (aside.isEmpty() ? std::string("no copy could be kept")
                                       : "a copy is kept as " + aside.toStdString());
        if (!aside.isEmpty())
            QFile::remove(m_file);
        return;
    }
    for (const QString& key : keys)
        m_values.insert(key, settings->value(key));
}

SettingsManager::~SettingsManager()
{
    // A write under way ends; one only queued is dropped, as this one covers it.
    m_writer->Join();
    Save();
}

QVariant SettingsManager::ReadValue(const std::string& key, const QVariant& defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(Key(key), defaultValue);
}

void SettingsManager::WriteValue(const std::string& key, const QVariant& value)
{
    QVariant before;
    {
        QMutexLocker lock(&m_mutex);
        const QString name = Key(key);
        before = m_values.value(name);
        m_values.insert(name, value);
    }
    Changed();
    // Values read back from the file are texts: compare as texts.
    if (before.isValid() && before.toString() == value.toString()
        && before.toByteArray() == value.toByteArray())
        return;
    if (m_observers.Size() == 0)
        return;
    const bool had = before.isValid();
    m_observers.PerformForEachEventHandler([&](ISettingsManagerObserver* observer) {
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
    QMutexLocker lock(&m_mutex);
    return m_values.contains(Key(key));
}

void SettingsManager::Remove(const std::string& key)
{
    {
        QMutexLocker lock(&m_mutex);
        // The key and every key below it; no key: all of them.
        const QString name = Key(key);
        if (name.isEmpty()) {
            m_values.clear();
        } else {
            m_values.remove(name);
            const QString group = name + '/';
            for (auto it = m_values.lowerBound(group); it != m_values.end() && it.key().startsWith(group);)
                it = m_values.erase(it);
        }
    }
    Changed();
}

void SettingsManager::Sync()
{
    Save();
}

void SettingsManager::Changed()
{
    {
        QMutexLocker lock(&m_mutex);
        m_dirty = true;
        if (m_savePosted)
            return;
        m_savePosted = true;
    }
    m_writer->Post([this] {
        {
            QMutexLocker lock(&m_mutex);
            m_savePosted = false;
        }
        Save();
    });
}

void SettingsManager::Save()
{
    QMutexLocker file(&m_fileMutex);
    QMap<QString, QVariant> values;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_dirty)
            return;
        m_dirty = false;
        values = m_values;
    }
    QSettings out(m_file, QSettings::IniFormat);
    out.clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out.setValue(it.key(), it.value());
    out.sync();
    if (out.status() != QSettings::NoError)
        LOG(WARNING) << "Cannot write the settings file " << m_file.toStdString();
}

QString SettingsManager::FileName() const
{
    return m_file;
}

} // namespace Velmora::App
