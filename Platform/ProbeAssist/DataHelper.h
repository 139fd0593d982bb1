#pragma once

#include "BaseFacets/RefCount.h"
#include "Velmora/Core/Interfaces/Property.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Velmora::Conf {

// What the media core knows about one format: its limits and its description.
class DataHelper : public RefCounted<>
{
public:
    DataHelper(std::string formatId, std::string muxer, std::string extension, int audioTrackLimit,
               int videoTrackLimit);

    const std::string& GetFormatId() const { return m_formatId; }
    // Most audio tracks the format takes: 0 for a format without audio, the largest int for one
    // that takes any number.
    std::int64_t GetAudioTrackLimit() const { return m_audioLimit; }
    std::int64_t GetVideoTrackLimit() const { return m_videoLimit; }
    // The format description: IFormatFile::TAG_CONTAINER, TAG_MUXER, TAG_EXTENSION and
    // TAG_LIMITS / {TAG_LIMITS_AUDIO, TAG_LIMITS_VIDEO} (int64).
    const Core::Property& GetProperties() const { return m_properties; }

private:
    std::string m_formatId;
    std::int64_t m_audioLimit;
    std::int64_t m_videoLimit;
    Core::Property m_properties;
};

using DataHelperPtr = boost::intrusive_ptr<DataHelper>;

// The helper of a key/value pair; only IPreset::KEY_FORMAT with a format id (or display name) is
// known. Returns null for an unknown key or format.
DataHelperPtr CreateDataHelper(const std::string& key, const std::string& value);

// Hands out the allowed values of a constraint; without values the bounds fall back to
// 100 000 - 65 000 000 bit/s (video) or 64 000 - 320 000 bit/s (audio).
class FakeConstraintConsumer : public RefCounted<>
{
public:
    static boost::intrusive_ptr<FakeConstraintConsumer> Create();

    void Consume(const std::vector<std::int64_t>& allowedValues) { m_values = allowedValues; }
    const std::vector<std::int64_t>& GetValues() const { return m_values; }
    // The allowed values as an array property of int64 children.
    Core::Property GetValuesArray() const;
    std::int64_t GetMinimum(bool video) const;
    std::int64_t GetMaximum(bool video) const;

    static constexpr std::int64_t VIDEO_MIN = 100000;
    static constexpr std::int64_t VIDEO_MAX = 65000000;
    static constexpr std::int64_t AUDIO_MIN = 64000;
    static constexpr std::int64_t AUDIO_MAX = 320000;

private:
    std::vector<std::int64_t> m_values;
};

// A limit on one property of a stream (its allowed bitrates): hands its allowed values to a
// consumer.
class IPropertyConstraint : public virtual IRefCountable
{
public:
    virtual void Accept(FakeConstraintConsumer& consumer) const = 0;

protected:
    ~IPropertyConstraint() override = default;
};
using PropertyConstraintPtr = boost::intrusive_ptr<const IPropertyConstraint>;
using PropertyConstraints = std::map<std::string, PropertyConstraintPtr>;

// A constraint given by its list of allowed values.
class ValueListConstraint final : public RefCounted<IPropertyConstraint>
{
public:
    explicit ValueListConstraint(std::vector<std::int64_t> values)
        : m_values(std::move(values))
    {
    }
    void Accept(FakeConstraintConsumer& consumer) const override { consumer.Consume(m_values); }

private:
    std::vector<std::int64_t> m_values;
};

// What the format allows for one output stream of a preset: its constraints by property name
// (IFormatCodec::TAG_BITRATE: the allowed bitrates). No constraint means any value.
class StreamDataHelper : public RefCounted<>
{
public:
    explicit StreamDataHelper(PropertyConstraints constraints)
        : m_constraints(std::move(constraints))
    {
    }
    const PropertyConstraints& GetPropertyConstraints() const { return m_constraints; }

private:
    PropertyConstraints m_constraints;
};
using StreamDataHelperPtr = boost::intrusive_ptr<const StreamDataHelper>;

} // namespace Velmora::Conf
