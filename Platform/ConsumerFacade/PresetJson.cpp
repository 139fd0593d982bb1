/*
 * Converts presets to and from JSON objects. Read fetches fields through small typed helpers that
 * supply a fallback for a missing key and throw std::runtime_error for a wrong type, so its
 * callers must expect that exception. Write leaves out several fields whose value equals what Read
 * assumes for a missing key. The defaults in Read and the conditions in Write therefore belong
 * together: changing one side alone changes what a saved preset means.
 */
#include "ConsumerFacade/PresetJson.h"

#include "PipelineFacets/FilterIds.h"

#include <QJsonArray>

#include <stdexcept>

namespace Velmora::ClientAPI::PresetJson {
namespace {

// A missing key and an explicit null both give the fallback; another type throws with the key in
// the message, so a wrong value is not silently replaced.
std::string Str(const QJsonObject& o, const char* key, const std::string& fallback = std::string())
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        throw std::runtime_error(std::string("\"") + key + "\" is not a string");
    return v.toString().toStdString();
}

std::int64_t Int(const QJsonObject& o, const char* key, std::int64_t fallback)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isDouble())
        throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    // The fraction is cut off towards zero, so 128.9 becomes 128.
    return static_cast<std::int64_t>(v.toDouble());
}

double Real(const QJsonObject& o, const char* key, double fallback)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isDouble())
        throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    return v.toDouble();
}

// A missing or null list gives an empty vector, while one item that is not a number rejects the
// whole list.
std::vector<std::int64_t> Ints(const QJsonObject& o, const char* key)
{
    std::vector<std::int64_t> values;
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return values;
    if (!v.isArray())
        throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isDouble())
            throw std::runtime_error(std::string("\"") + key + "\" holds a value that is not a number");
        values.push_back(static_cast<std::int64_t>(item.toDouble()));
    }
    return values;
}

QJsonArray IntArray(const std::vector<std::int64_t>& values)
{
    QJsonArray array;
    for (std::int64_t value : values)
        array.append(static_cast<double>(value));
    return array;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

Conf::MutablePresetPtr Read(const QJsonObject& o)
{
    Conf::MutablePresetPtr preset(new Conf::Preset());
    preset->SetId(Str(o, "id"));
    preset->SetName(Str(o, "name"));
    preset->SetFormatId(Str(o, "format"));
    // Muxer and extension are set only when their key is present, so an absent key leaves what the
    // preset holds after SetFormatId. A null value counts as present and sets an empty string.
    if (o.contains("muxer"))
        preset->SetMuxer(Str(o, "muxer"));
    if (o.contains("extension"))
        preset->SetExtension(Str(o, "extension"));
    preset->SetIconKey(Str(o, "icon"));
    // More lenient than the helpers: a value that is not a boolean reads as false without an
    // error.
    preset->SetUserPreset(o.value("user").toBool(false));

    const QJsonValue tags = o.value("tags");
    // An explicit null is rejected here, unlike in the helpers; a missing key passes and the loop
    // below runs over an empty array.
    if (!tags.isUndefined() && !tags.isArray())
        throw std::runtime_error("\"tags\" is not a list");
    for (const QJsonValue& tag : tags.toArray()) {
        if (!tag.isString() || tag.toString().isEmpty())
            throw std::runtime_error("\"tags\" holds an empty or non-text tag");
        preset->AddTag(tag.toString().toStdString());
    }

    const QJsonValue translations = o.value("translations");
    // Translations are optional extras: a value that is not an object is ignored, and entries that
    // are not text are skipped without an error.
    if (translations.isObject()) {
        std::map<std::string, std::string> names;
        const QJsonObject t = translations.toObject();
        for (auto it = t.begin(); it != t.end(); ++it)
            if (it.value().isString())
                names[it.key().toStdString()] = it.value().toString().toStdString();
        preset->SetNameTranslations(std::move(names));
    }

    const QJsonValue video = o.value("video");
    // A missing or null "video" leaves the preset without video settings, which is how an
    // audio-only preset is expressed.
    if (video.isObject()) {
        const QJsonObject v = video.toObject();
        Conf::VideoStreamSettings s;
        s.codecId = Str(v, "codec");
        s.encoder = Str(v, "encoder");
        s.bitrateMode = Str(v, "bitrateMode", Conf::IFormatCodec::TAG_BITRATE_MODE_CBR);
        s.bitrate = Int(v, "bitrate", 0);
        // -1 marks a quality that is not set, since 0 is a value Write stores.
        s.quality = Int(v, "quality", -1);
        s.frameSizeMode = Str(v, "frameSize", Proc::IResize::FRAME_SIZE_ORIGINAL);
        s.width = Int(v, "width", 0);
        s.height = Int(v, "height", 0);
        s.resizeMode = Str(v, "resize", Proc::IResize::MODE_SMART_FIT);
        s.frameRate = Real(v, "frameRate", 0);
        s.allowedBitrates = Ints(v, "allowedBitrates");
        // Gives an empty object when the key is missing or of another type, so the loop does
        // nothing. A metadata value that is not text becomes an empty string.
        const QJsonObject metadata = v.value("metadata").toObject();
        for (auto it = metadata.begin(); it != metadata.end(); ++it)
            s.metadata[it.key().toStdString()] = it.value().toString().toStdString();
        preset->SetVideoSettings(std::move(s));
    } else if (!video.isUndefined() && !video.isNull()) {
        // Reached for values such as a list or a string; failing here keeps a malformed preset
        // from passing as one without video.
        throw std::runtime_error("\"video\" is not an object");
    }

    const QJsonValue audio = o.value("audio");
    if (audio.isObject()) {
        const QJsonObject a = audio.toObject();
        Conf::AudioStreamSettings s;
        s.codecId = Str(a, "codec");
        s.encoder = Str(a, "encoder");
        s.bitrateMode = Str(a, "bitrateMode", Conf::IFormatCodec::TAG_BITRATE_MODE_CBR);
        s.bitrate = Int(a, "bitrate", 0);
        s.quality = Int(a, "quality", -1);
        // The fallback of -1 is also what Write stores for an unset rate, so both forms read back
        // alike.
        s.sampleRate = Int(a, "sampleRate", -1);
        s.layout = Str(a, "layout", Conf::IFormatCodecAudio::TAG_CH_LAYOUT_UNKNOWN);
        s.allowedBitrates = Ints(a, "allowedBitrates");
        preset->SetAudioSettings(std::move(s));
    } else if (!audio.isUndefined() && !audio.isNull()) {
        throw std::runtime_error("\"audio\" is not an object");
    }
    return preset;
}

QJsonObject Write(const Conf::IPreset& preset)
{
    QJsonObject o;
    o["id"] = Q(preset.GetId());
    o["name"] = Q(preset.GetName());
    // The key is left out when there are no translations; Read then does not call
    // SetNameTranslations.
    if (!preset.GetNameTranslations().empty()) {
        QJsonObject t;
        for (const auto& [locale, name] : preset.GetNameTranslations())
            t[Q(locale)] = Q(name);
        o["translations"] = t;
    }
    o["format"] = Q(preset.GetFormatId());
    // Muxer and extension are written even when empty, because Read treats a missing key
    // differently from an empty string.
    o["muxer"] = Q(preset.GetMuxer());
    o["extension"] = Q(preset.GetExtension());
    if (!preset.GetIconKey().empty())
        o["icon"] = Q(preset.GetIconKey());
    if (preset.IsUserPreset())
        o["user"] = true;
    QJsonArray tags;
    for (const std::string& tag : preset.GetTags())
        tags.append(Q(tag));
    o["tags"] = tags;

    // Presets without video settings get no "video" key, and Read restores them the same way;
    // audio below works alike.
    if (const auto& v = preset.GetVideoSettings()) {
        QJsonObject video;
        video["codec"] = Q(v->codecId);
        video["encoder"] = Q(v->encoder);
        video["bitrateMode"] = Q(v->bitrateMode);
        // Zero or less is left out and reads back as 0.
        if (v->bitrate > 0)
            video["bitrate"] = static_cast<double>(v->bitrate);
        if (v->quality >= 0)
            video["quality"] = static_cast<double>(v->quality);
        video["frameSize"] = Q(v->frameSizeMode);
        // Size and resize mode are stored for a custom frame size only. With another mode, a width
        // of 1280 held in the settings is not written and reads back as 0, and the resize mode
        // reads back as smart fit.
        if (v->frameSizeMode == Proc::IResize::FRAME_SIZE_CUSTOM) {
            video["width"] = static_cast<double>(v->width);
            video["height"] = static_cast<double>(v->height);
            video["resize"] = Q(v->resizeMode);
        }
        // Left out when not positive; Read then gives 0.
        if (v->frameRate > 0)
            video["frameRate"] = v->frameRate;
        if (!v->allowedBitrates.empty())
            video["allowedBitrates"] = IntArray(v->allowedBitrates);
        if (!v->metadata.empty()) {
            QJsonObject metadata;
            for (const auto& [key, value] : v->metadata)
                metadata[Q(key)] = Q(value);
            video["metadata"] = metadata;
        }
        o["video"] = video;
    }
    if (const auto& a = preset.GetAudioSettings()) {
        QJsonObject audio;
        audio["codec"] = Q(a->codecId);
        audio["encoder"] = Q(a->encoder);
        audio["bitrateMode"] = Q(a->bitrateMode);
        if (a->bitrate > 0)
            audio["bitrate"] = static_cast<double>(a->bitrate);
        // Quality 0 is kept and only negative values are dropped, which read back as -1.
        if (a->quality >= 0)
            audio["quality"] = static_cast<double>(a->quality);
        audio["sampleRate"] = static_cast<double>(a->sampleRate);
        audio["layout"] = Q(a->layout);
        if (!a->allowedBitrates.empty())
            audio["allowedBitrates"] = IntArray(a->allowedBitrates);
        o["audio"] = audio;
    }
    return o;
}

} // namespace Velmora::ClientAPI::PresetJson
