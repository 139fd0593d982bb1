/*
 * Keeps a preset catalogue in memory, fills it from JSON files and writes it back. Loading parses
 * and checks both sources into local lists, then swaps them into the members under one mutex. A
 * rebuild step derives the id map and the ordered list that the getters read, so it must run, with
 * the mutex held, after a change to the source lists or the orderer. Adding and deleting touch
 * only the user list and tell the observers once the mutex is released. Standard data is read
 * strictly and fails with an exception, while user data is repaired, skipped or set aside.
 */
#include "ConsumerFacade/PresetStorage.h"
#include "BaseFacets/FileUtils.h"

#include "ConsumerFacade/PresetJson.h"
#include "SetupFacets/FormatInfo.h"
#include "Velmora/Core/Interfaces/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>

#include <glog/logging.h>

#include <algorithm>
#include <set>

namespace Velmora::ClientAPI {
namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    // With start position 0, rfind can match only at the beginning, so a long text is not searched
    // further. A text shorter than the prefix gives npos and therefore false.
    return text.rfind(prefix, 0) == 0;
}

// Separates user groups from standard ones: it decides which groups a user file may bring in and
// which of the two files a group is saved to.
bool IsUserTag(const std::string& tag)
{
    return StartsWith(tag, Conf::IPreset::USER_TAG_PREFIX);
}

// The path goes in twice, as part of the message and as a tag, so a handler can get at it without
// parsing the text.
[[noreturn]] void ThrowIO(const std::string& text, const ioPath& path)
{
    Core::IOException e(text + ": " + path.utf8());
    e << Core::IOException::TagPath(path.utf8());
    BOOST_THROW_EXCEPTION(AddStack(e));
}

// Content of one file before it is merged. Groups stay in a vector because their declared order
// later becomes the order of the group tags; icons are only looked up by tag.
struct CatalogueFile
{
    std::vector<Conf::MutablePresetPtr> presets;
    std::vector<std::pair<std::string, std::string>> groups; // tag, name
    std::map<std::string, std::string> icons;
};

// Parses one catalogue document. Throws std::runtime_error with the reason.
CatalogueFile ParseCatalogue(const QByteArray& bytes, bool strict, std::vector<std::string>* skipped)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("not JSON (" + error.errorString().toStdString() + " at "
                                 + std::to_string(error.offset) + ")");
    if (!document.isObject())
        throw std::runtime_error("the document is not an object");
    const QJsonObject root = document.object();
    // The preset list is the one required part, in tolerant mode too: an empty list passes, a
    // missing one does not.
    if (!root.value("presets").isArray())
        throw std::runtime_error("no \"presets\" list");

    CatalogueFile file;
    // A missing or wrongly typed "groups" value becomes an empty array, so the loop does not run.
    // An entry that is not an object ends up with an empty tag and is dropped with the other
    // untagged ones.
    for (const QJsonValue& group : root.value("groups").toArray()) {
        const QJsonObject g = group.toObject();
        const std::string tag = g.value("tag").toString().toStdString();
        if (tag.empty())
            continue;
        file.groups.emplace_back(tag, g.value("name").toString().toStdString());
        if (g.contains("icon"))
            file.icons[tag] = g.value("icon").toString().toStdString();
    }
    int index = 0;
    for (const QJsonValue& value : root.value("presets").toArray()) {
        // Counted before the entry is read, so reasons give one-based positions that include bad
        // entries: if the second of three fails, its reason starts with "preset 2:".
        ++index;
        // The try block sits inside the loop so that tolerant mode loses one entry and goes on. In
        // strict mode the first failure leaves the function, with the position added to its text.
        try {
            if (!value.isObject())
                throw std::runtime_error("not an object");
            file.presets.push_back(PresetJson::Read(value.toObject()));
        } catch (const std::runtime_error& e) {
            const std::string reason = "preset " + std::to_string(index) + ": " + e.what();
            if (strict)
                throw std::runtime_error(reason);
            if (skipped)
                skipped->push_back(reason);
        }
    }
    return file;
}

QByteArray ReadAll(const ioPath& path)
{
    QFile file(path.ToQString());
    // Throwing here keeps an unreadable file apart from an empty one, which would be reported as
    // broken JSON.
    if (!file.open(QIODevice::ReadOnly))
        ThrowIO("Can not read presets file", path);
    return file.readAll();
}

// A free name beside `path` for keeping a broken file.
QString FreeAsideName(const QString& path)
{
    // For "user.json" the names tried are "user.json.broken", "user.json.broken.1",
    // "user.json.broken.2" and so on, so a copy kept earlier is not overwritten.
    QString candidate = path + ".broken";
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = path + ".broken." + QString::number(n);
    return candidate;
}

void WriteFile(const ioPath& path, const QJsonObject& root)
{
    const QString target = path.ToQString();
    // QSaveFile does not create folders, and on a first save the folder may not exist yet. If it
    // cannot be made, the open below fails and reports it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        ThrowIO("Can not write presets file", path);
    // The result of write need not be tested here: QSaveFile remembers a write error, and commit
    // then returns false and leaves the old target as it was.
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        ThrowIO("Can not write presets file", path);
}

} // namespace

// ---- PresetOrderer

boost::intrusive_ptr<IPresetOrderer> PresetOrderer::Create(const ioPath& path)
{
    // Each return below hands out this object, so the caller gets an orderer with an empty order
    // rather than null when there is nothing to read.
    boost::intrusive_ptr<PresetOrderer> orderer(new PresetOrderer());
    QFile file(path.ToQString());
    if (path.empty() || !file.exists())
        return orderer;
    if (!file.open(QIODevice::ReadOnly)) {
        LOG(WARNING) << "Can not read preset order file " << path.utf8();
        return orderer;
    }
    // Broken JSON gives a null document, which is not an object, so the test below covers both a
    // parse error and a wrong layout.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject() || !document.object().value("order").isArray()) {
        LOG(WARNING) << "Preset order file " << path.utf8() << " is not an order list; ignored";
        return orderer;
    }
    // Repeated and unknown ids are kept here, because Rebuild filters them against the presets
    // loaded at that time.
    for (const QJsonValue& id : document.object().value("order").toArray())
        if (id.isString())
            orderer->m_order.push_back(id.toString().toStdString());
    return orderer;
}

// ---- PresetStorage

boost::intrusive_ptr<PresetStorage> PresetStorage::Create()
{
    return boost::intrusive_ptr<PresetStorage>(new PresetStorage());
}

// Takes effect at once on the presets already loaded. A null orderer is allowed and gives plain
// catalogue order.
void PresetStorage::SetPresetOrderer(const boost::intrusive_ptr<IPresetOrderer>& orderer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_orderer = orderer;
    Rebuild();
}

// Collects all the reasons instead of stopping at the first. It sees one preset at a time, so
// duplicate ids are left to LoadPresets, which also applies its own looser checks to user presets.
std::vector<std::string> PresetStorage::Validate(const Conf::IPreset& preset)
{
    std::vector<std::string> problems;
    if (preset.GetId().empty())
        problems.push_back("no id");
    if (preset.GetName().empty())
        problems.push_back("no name");
    // Null for an unknown format. The format rules further down test for that, so an unknown
    // format is reported once and brings no follow-up problems.
    const Conf::FormatRecord* format = Conf::FindFormat(preset.GetFormatId());
    if (!format)
        problems.push_back("unknown format \"" + preset.GetFormatId() + "\"");
    if (preset.GetMuxer().empty())
        problems.push_back("no muxer");
    if (preset.GetExtension().empty())
        problems.push_back("no extension");
    const auto& video = preset.GetVideoSettings();
    const auto& audio = preset.GetAudioSettings();
    if (!video && !audio)
        problems.push_back("no stream");
    if (video && (video->codecId.empty() || video->encoder.empty()))
        problems.push_back("video stream without codec or encoder");
    if (audio && (audio->codecId.empty() || audio->encoder.empty()))
        problems.push_back("audio stream without codec or encoder");
    if (format && format->kind == Conf::FormatKind::Audio && video)
        problems.push_back("video stream in an audio format");
    // An image preset without streams gets two reasons, "no stream" and this one; with complete
    // video and audio streams it gets only this one.
    if (format && format->kind == Conf::FormatKind::Image && (!video || audio))
        problems.push_back("an image format takes one video stream only");
    return problems;
}

// Members are replaced only at the very end, so an exception from the standard part leaves the
// previous catalogue in use.
void PresetStorage::LoadPresets(const ioPath& standard, const ioPath& user)
{
    // Standard catalogue: strict, the program cannot work without it.
    std::vector<QString> files;
    const QFileInfo info(standard.ToQString());
    if (standard.empty() || !info.exists())
        ThrowIO("Standard presets file not found", standard);
    if (info.isDir()) {
        const QDir dir(info.absoluteFilePath());
        // Sorting makes the merged order independent of how the file system lists the folder.
        // Names compare as text, so "10.json" is read before "2.json".
        for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name))
            files.push_back(dir.filePath(name));
        if (files.empty())
            ThrowIO("No standard presets file in folder", standard);
    } else {
        files.push_back(info.absoluteFilePath());
    }

    std::vector<Conf::PresetPtr> standardPresets;
    std::vector<std::pair<std::string, std::string>> groups;
    std::map<std::string, std::string> icons;
    // Shared by all standard files and then by the user file, which makes an id unique over the
    // whole catalogue. The id map needs this, as it holds one preset per id.
    std::set<std::string> ids;
    for (const QString& name : files) {
        const ioPath path = ioPath::FromQString(name);
        CatalogueFile file;
        try {
            file = ParseCatalogue(ReadAll(path), true, nullptr);
        } catch (const std::runtime_error& e) {
            ThrowIO(std::string("Broken standard presets file (") + e.what() + ")", path);
        }
        for (auto& preset : file.presets) {
            const std::vector<std::string> problems = Validate(*preset);
            if (!problems.empty())
                ThrowIO("Invalid standard preset \"" + preset->GetId() + "\" (" + problems.front() + ")",
                        path);
            if (!ids.insert(preset->GetId()).second)
                ThrowIO("Standard preset id \"" + preset->GetId() + "\" used twice", path);
            // Set according to the file the preset came from, whatever the object held before.
            // This must happen while the pointer is still mutable, since the catalogue stores
            // read-only ones.
            preset->SetUserPreset(false);
            standardPresets.push_back(preset);
        }
        for (auto& group : file.groups)
            groups.push_back(group);
        // insert keeps an entry that is already there, so for a tag declared in two files the icon
        // of the file read first stays.
        icons.insert(file.icons.begin(), file.icons.end());
    }

    // User presets: tolerant, a bad entry never stops the program.
    std::vector<Conf::PresetPtr> userPresets;
    const QString userName = user.ToQString();
    if (!user.empty() && QFileInfo(userName).isFile()) {
        CatalogueFile file;
        std::vector<std::string> skipped;
        bool readable = true;
        try {
            file = ParseCatalogue(ReadAll(user), false, &skipped);
        } catch (const std::exception& e) {
            readable = false;
            // The file is moved away because a later save to the same path would replace it, and
            // the user's presets in it would be lost.
            const QString aside = FreeAsideName(userName);
            const bool moved = QFile::rename(userName, aside);
            LOG(ERROR) << "User presets file " << user.utf8() << " is broken (" << e.what() << "); "
                       << (moved ? "kept aside as " + aside.toStdString()
                                 : std::string("could not move it aside"))
                       << ". Going on without user presets.";
        }
        if (readable) {
            for (const std::string& reason : skipped)
                LOG(WARNING) << "Skipped a user preset of " << user.utf8() << ": " << reason;
            bool dropped = !skipped.empty();
            int counter = 0;
            for (auto& preset : file.presets) {
                // Only these two conditions drop a user preset that could be parsed; an empty or
                // taken id, an empty name and a missing icon are repaired below.
                if (!Conf::FindFormat(preset->GetFormatId())
                    || (!preset->GetVideoSettings() && !preset->GetAudioSettings())) {
                    LOG(WARNING) << "Skipped user preset \"" << preset->GetId()
                                 << "\": unknown format or no stream";
                    dropped = true;
                    continue;
                }
                // Suppose the user file has ids "" and "a", and "a" is a standard id: they become
                // "user_preset_1" and "user_preset_2". The counter runs on across presets, but it
                // is the lookup in ids that makes the new id unique.
                if (preset->GetId().empty() || ids.count(preset->GetId())) {
                    std::string id;
                    do
                        id = "user_preset_" + std::to_string(++counter);
                    while (ids.count(id));
                    LOG(WARNING) << "User preset \"" << preset->GetId()
                                 << "\" has an empty or taken id; renamed to " << id;
                    preset->SetId(id);
                }
                // Has to follow the id repair, because the id serves as the name and may just have
                // been replaced.
                if (preset->GetName().empty())
                    preset->SetName(preset->GetId());
                bool hasUserTag = false;
                bool hasIconTag = false;
                for (const std::string& tag : preset->GetTags()) {
                    hasUserTag = hasUserTag || IsUserTag(tag);
                    hasIconTag = hasIconTag || StartsWith(tag, Conf::IPreset::FORMAT_TAG_PREFIX)
                        || StartsWith(tag, Conf::IPreset::DEVICE_TAG_PREFIX);
                }
                // Without a user tag the preset would not show up under any tag that GetGroupTags
                // returns for PresetGroupCustom.
                if (!hasUserTag)
                    preset->AddTag(Conf::IPreset::USER_PRESETS_TAG);
                if (preset->GetIconKey().empty() && !hasIconTag) {
                    LOG(WARNING) << "User preset \"" << preset->GetId()
                                 << "\" has no icon and no group; using the default icon";
                    preset->SetIconKey(DEFAULT_USER_PRESET_ICON);
                }
                preset->SetUserPreset(true);
                // Recorded after the possible rename, so later presets are compared with the final
                // id.
                ids.insert(preset->GetId());
                userPresets.push_back(preset);
            }
            // Other tags are passed over, so a user file cannot rename a standard group or declare
            // a new one.
            for (auto& group : file.groups)
                if (IsUserTag(group.first))
                    groups.push_back(group);
            // The next save writes only the presets read: what could not be read is kept.
            if (dropped) {
                const QString aside = Core::KeepCopyAside(userName);
                LOG(WARNING) << "User presets that cannot be read are kept in "
                             << (aside.isEmpty() ? std::string("no copy (it could not be made)")
                                                 : aside.toStdString());
            }
        }
    }

    // The lock covers only the swap and the rebuild, so other threads can go on reading the old
    // catalogue during the file work.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_standard = std::move(standardPresets);
    m_user = std::move(userPresets);
    m_groupNames = std::move(groups);
    m_groupIcons = std::move(icons);
    Rebuild();
}

void PresetStorage::SavePresets(const ioPath& standard, const ioPath& user) const
{
    std::vector<Conf::PresetPtr> standardPresets;
    std::vector<Conf::PresetPtr> userPresets;
    std::vector<std::pair<std::string, std::string>> groups;
    std::map<std::string, std::string> icons;
    {
        // A snapshot is taken so that disk access does not hold up other threads. Copying the
        // preset lists copies pointers only, as the presets themselves are shared and read-only.
        std::lock_guard<std::mutex> lock(m_mutex);
        standardPresets = m_standard;
        userPresets = m_user;
        groups = m_groupNames;
        icons = m_groupIcons;
    }
    auto write = [&](const ioPath& path, const std::vector<Conf::PresetPtr>& presets, bool userGroups) {
        QJsonObject root;
        root[FILE_VERSION_KEY] = FILE_VERSION;
        QJsonArray groupList;
        for (const auto& [tag, name] : groups) {
            // Each file gets its own half of the groups: user tags go to the user file, the rest
            // to the standard file. This matches what LoadPresets accepts back from a user file.
            if (IsUserTag(tag) != userGroups)
                continue;
            QJsonObject g;
            g["tag"] = QString::fromStdString(tag);
            g["name"] = QString::fromStdString(name);
            auto icon = icons.find(tag);
            if (icon != icons.end())
                g["icon"] = QString::fromStdString(icon->second);
            groupList.append(g);
        }
        if (!groupList.isEmpty())
            root["groups"] = groupList;
        QJsonArray list;
        for (const auto& preset : presets)
            list.append(PresetJson::Write(*preset));
        // Written even when empty, because ParseCatalogue rejects a document without this list.
        // After the last user preset is deleted, the saved file still loads.
        root["presets"] = list;
        WriteFile(path, root);
    };
    // The path names a single file, so presets merged from a folder are written together. The two
    // writes are independent: if the second throws, the first file has already been replaced.
    if (!standard.empty())
        write(standard, standardPresets, false);
    if (!user.empty())
        write(user, userPresets, true);
}

// Example: with standard presets a and b, user preset c and the order c, x, c, a, the result is c,
// a, b. The unknown x and the second c are passed over, and b follows because it is not listed.
void PresetStorage::Rebuild()
{
    std::vector<Conf::PresetPtr> all = m_standard;
    all.insert(all.end(), m_user.begin(), m_user.end());
    m_byId.clear();
    for (const auto& preset : all)
        m_byId[preset->GetId()] = preset;

    m_ordered.clear();
    std::set<std::string> placed;
    if (m_orderer) {
        // The orderer is asked while m_mutex is held, so its GetOrder must not call back into this
        // storage: the mutex is not recursive.
        for (const std::string& id : m_orderer->GetOrder()) {
            auto it = m_byId.find(id);
            if (it != m_byId.end() && placed.insert(id).second)
                m_ordered.push_back(it->second);
        }
    }
    for (const auto& preset : all)
        if (placed.insert(preset->GetId()).second)
            m_ordered.push_back(preset);
}

Conf::PresetList PresetStorage::GetPresets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy of the list, so the caller can walk through it without the lock while the
    // catalogue changes.
    return m_ordered;
}

Conf::PresetPtr PresetStorage::GetPreset(const std::string& id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

void PresetStorage::GetPresetsByTag(const std::string& tag, Conf::PresetList& out) const
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& preset : m_ordered)
        if (preset->HasTag(tag))
            out.push_back(preset);
}

Conf::PresetList PresetStorage::GetPresetsByTag(const std::string& tag) const
{
    Conf::PresetList out;
    GetPresetsByTag(tag, out);
    return out;
}

std::vector<std::string> PresetStorage::GetGroupTags(GroupSet set) const
{
    auto inSet = [set](const std::string& tag) {
        switch (set) {
        case PresetGroupDevice:
            return StartsWith(tag, Conf::IPreset::DEVICE_TAG_PREFIX);
        case PresetGroupFormat:
            return StartsWith(tag, Conf::IPreset::FORMAT_TAG_PREFIX);
        case PresetGroupImages:
            return StartsWith(tag, Conf::IPreset::IMAGE_TAG_PREFIX);
        case PresetGroupCustom:
            return IsUserTag(tag);
        }
        // Reached only with a value outside the enum; then no tag matches and the result is empty.
        return false;
    };
    std::lock_guard<std::mutex> lock(m_mutex);
    std::set<std::string> used;
    for (const auto& preset : m_ordered)
        for (const std::string& tag : preset->GetTags())
            used.insert(tag);
    std::vector<std::string> tags;
    // Shared by both loops below, so a tag appears once even if it is declared twice or carried by
    // many presets. Example within one set: with A, B, C declared and presets tagged D, then C,
    // then A, the result is A, C, D.
    std::set<std::string> seen;
    // Declared groups first (only those that hold a preset), then tags in order of first use.
    for (const auto& group : m_groupNames)
        if (inSet(group.first) && used.count(group.first) && seen.insert(group.first).second)
            tags.push_back(group.first);
    for (const auto& preset : m_ordered)
        for (const std::string& tag : preset->GetTags())
            if (inSet(tag) && seen.insert(tag).second)
                tags.push_back(tag);
    return tags;
}

std::string PresetStorage::GetGroupIcon(const std::string& tag) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_groupIcons.find(tag);
    return it == m_groupIcons.end() ? std::string() : it->second;
}

std::string PresetStorage::LocalizedName(const Conf::PresetPtr& preset) const
{
    if (!preset)
        return std::string();
    const auto& translations = preset->GetNameTranslations();
    if (!translations.empty()) {
        const std::string locale = QLocale().name().toStdString(); // "de_DE"
        // The full locale is tried before the bare language: "de_AT" falls back to "de". A locale
        // name without an underscore, such as "C", is looked up unchanged a second time, because
        // substr up to npos keeps the whole text.
        auto it = translations.find(locale);
        if (it == translations.end())
            it = translations.find(locale.substr(0, locale.find('_')));
        // An empty translation counts as none, so the preset does not end up with a blank name.
        if (it != translations.end() && !it->second.empty())
            return it->second;
    }
    // translate returns its source text when no translation is installed, so the plain name is the
    // last resort.
    return QCoreApplication::translate(MESSAGE_DOMAIN, preset->GetName().c_str()).toStdString();
}

std::string PresetStorage::LocalizedName(const std::string& tagOrFormatId) const
{
    std::string name;
    {
        // The name is copied under the lock, so the format lookup and the translation run without
        // it. If a tag is declared more than once, the first declaration counts.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& group : m_groupNames)
            if (group.first == tagOrFormatId) {
                name = group.second;
                break;
            }
    }
    // A group declared with an empty name comes here as well and is treated like an undeclared
    // one.
    if (name.empty()) {
        if (tagOrFormatId == Conf::IPreset::USER_PRESETS_TAG)
            name = "My presets";
        else if (const Conf::FormatRecord* format = Conf::FindFormat(tagOrFormatId))
            return format->name; // format names are not translated
        else
            return tagOrFormatId;
    }
    return QCoreApplication::translate(MESSAGE_DOMAIN, name.c_str()).toStdString();
}

Conf::PresetPtr PresetStorage::AddUserPreset(const Conf::Preset& source)
{
    // Works on a clone because the source is const, while the flag, tags, id and name may all have
    // to change before the preset is stored.
    Conf::MutablePresetPtr preset = source.Clone();
    preset->SetUserPreset(true);
    bool hasUserTag = false;
    for (const std::string& tag : preset->GetTags())
        hasUserTag = hasUserTag || IsUserTag(tag);
    if (!hasUserTag)
        preset->AddTag(Conf::IPreset::USER_PRESETS_TAG);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a standard id counts as a clash; a match with a user preset means replacement. The
        // new id is checked against m_byId, which holds both kinds, so a generated id does not
        // replace an existing preset.
        const bool standardId = std::any_of(m_standard.begin(), m_standard.end(),
                                            [&](const auto& p) { return p->GetId() == preset->GetId(); });
        if (preset->GetId().empty() || standardId) {
            int counter = 0;
            std::string id;
            do
                id = "user_preset_" + std::to_string(++counter);
            while (m_byId.count(id));
            preset->SetId(id);
        }
        if (preset->GetName().empty())
            preset->SetName(preset->GetId());
        auto existing = std::find_if(m_user.begin(), m_user.end(),
                                     [&](const auto& p) { return p->GetId() == preset->GetId(); });
        // Replacing in place keeps the preset's position in the catalogue order. Callers that
        // still hold the old pointer keep the old object.
        if (existing != m_user.end())
            *existing = preset;
        else
            m_user.push_back(preset);
        Rebuild();
    }
    const Conf::PresetPtr stored = preset;
    // Runs after the block above has released the mutex; otherwise a handler calling a getter on
    // the same thread would lock it a second time.
    m_publisher.PerformForEachEventHandler(
        [&](IPresetStorageEvent* handler) { handler->OnNewPreset(stored); });
    return stored;
}

bool PresetStorage::DeletePreset(const Conf::PresetPtr& preset)
{
    if (!preset)
        return false;
    const Conf::PresetPtr keep = preset; // handlers may reload the catalogue
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Compares ids and not pointers, so a preset obtained before a reload can still be
        // deleted. Searching m_user alone is what protects the standard presets.
        auto it = std::find_if(m_user.begin(), m_user.end(),
                               [&](const auto& p) { return p->GetId() == preset->GetId(); });
        if (it == m_user.end()) {
            LOG(WARNING) << "Preset \"" << preset->GetId() << "\" is not a user preset; not deleted";
            return false;
        }
        m_user.erase(it);
        Rebuild();
    }
    // Told after the erase and the rebuild, so a handler that reads or saves the catalogue finds
    // it without this preset.
    m_publisher.PerformForEachEventHandler(
        [&](IPresetStorageEvent* handler) { handler->OnDeleteUserPreset(keep); });
    return true;
}

} // namespace Velmora::ClientAPI
