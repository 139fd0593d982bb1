/*
 * Loads an INI file into a map from key to string list in the constructor; the getters then read
 * only that map, so later edits to the file are not seen. Values are kept as lists because
 * QSettings splits at commas, and GetString joins them again while GetList flattens them. GetBool
 * and GetInt parse the joined text.
 */
#include "ConfigFile.h"

#include <QFileInfo>
#include <QSettings>

namespace Velmora::App {

ConfigFile::ConfigFile(const ioPath& path)
    : m_path(path)
{
    const QString file = path.ToQString();
    const QFileInfo info(file);
    // Checked first because QSettings treats a missing file as empty settings, not as an error.
    if (!info.isFile() || !info.isReadable())
        BOOST_THROW_EXCEPTION(OpenFileError("Cannot open the configuration file " + path.utf8()));
    QSettings settings(file, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    if (settings.status() != QSettings::NoError)
        BOOST_THROW_EXCEPTION(OpenFileError("The configuration file is not valid: " + path.utf8()));
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        // Drops the eight characters of "General/", so "General/Trial" is stored as "Trial".
        const QString name = key.startsWith("General/") ? key.mid(8) : key;
        m_values[name.toStdString()] =
            value.type() == QVariant::StringList ? value.toStringList() : QStringList{value.toString()};
    }
}

bool ConfigFile::HasKey(const std::string& key) const
{
    return m_values.count(key) != 0;
}

std::string ConfigFile::GetString(const std::string& key, const std::string& defaultValue) const
{
    const auto it = m_values.find(key);
    // The separator is normalised: a value read as the list "a", "b" comes back as "a, b".
    return it == m_values.end() ? defaultValue : it->second.join(", ").toStdString();
}

bool ConfigFile::GetBool(const std::string& key, bool defaultValue) const
{
    if (!HasKey(key))
        return defaultValue;
    const QString value = QString::fromStdString(GetString(key)).trimmed().toLower();
    if (value == "true" || value == "yes" || value == "1" || value == "on")
        return true;
    // A key that is present but empty counts as false even when the default is true; an unknown
    // word falls through to the default.
    if (value == "false" || value == "no" || value == "0" || value == "off" || value.isEmpty())
        return false;
    return defaultValue;
}

int ConfigFile::GetInt(const std::string& key, int defaultValue) const
{
    bool ok = false;
    const int value = QString::fromStdString(GetString(key)).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

std::vector<std::string> ConfigFile::GetList(const std::string& key) const
{
    std::vector<std::string> list;
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return list;
    // A quoted "a,b" arrives as one string, so each part is split again. Order and duplicates are
    // kept.
    for (const QString& part : it->second) {
        for (const QString& item : part.split(',', Qt::SkipEmptyParts)) {
            if (!item.trimmed().isEmpty())
                list.push_back(item.trimmed().toStdString());
        }
    }
    return list;
}

} // namespace Velmora::App
