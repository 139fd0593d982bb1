#pragma once
// Picks a display unit for a value (B, KB, MB, ... or b/s, Kb/s, ...), gives the value in that
// unit with the unit's name, and turns a number typed in that unit back into a value.
//
// The unit table maps each unit's threshold (its size in base units; 0 for the base unit) to
// its name. The selected unit is the one of the largest threshold not above the last value set;
// with no such threshold no unit is selected and the three readers throw std::logic_error
// "Invalid scaler interval". A table that starts at 0 always has a unit selected.

#include "Velmora/Exception.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace Velmora {

template <class Value, class Scaled, class Tag>
class IntervalScaler
{
public:
    using Units = std::map<Value, Tag>;

    IntervalScaler()
        : m_end(m_units.begin())
    {
    }
    explicit IntervalScaler(Units units)
        : m_units(std::move(units))
    {
        SetValue(Value());
    }
    IntervalScaler(const IntervalScaler& other)
        : m_value(other.m_value)
        , m_units(other.m_units)
    {
        Select();
    }
    IntervalScaler& operator=(const IntervalScaler& other)
    {
        m_value = other.m_value;
        m_units = other.m_units;
        Select();
        return *this;
    }

    // Replaces the units; the value becomes 0 and its unit is selected.
    void SetUnits(Units units)
    {
        m_units = std::move(units);
        SetValue(Value());
    }

    // Stores the value and selects its unit.
    void SetValue(Value value)
    {
        m_value = value;
        Select();
    }
    Value GetLastValue() const { return m_value; }
    bool HasUnit() const { return m_end != m_units.begin(); }

    // `value` in the selected unit (not necessarily the unit of `value` itself).
    Scaled GetScaledValue(Value value) const
    {
        const Value unit = SelectedThreshold();
        if (unit == Value())
            return static_cast<Scaled>(value);
        return static_cast<Scaled>(static_cast<double>(value) / static_cast<double>(unit));
    }

    // A number in the selected unit back in base units (truncated).
    Value GetValue(Scaled scaled) const
    {
        const Value unit = SelectedThreshold();
        if (unit == Value())
            return static_cast<Value>(scaled);
        return static_cast<Value>(static_cast<double>(scaled) * static_cast<double>(unit));
    }

    const Tag& GetTag() const
    {
        Check();
        return std::prev(m_end)->second;
    }

private:
    void Select()
    {
        // The first unit from the top whose threshold is not above the value.
        m_end = m_units.upper_bound(m_value);
    }

    void Check() const
    {
        if (!HasUnit())
            VELMORA_THROW(std::logic_error("Invalid scaler interval"));
    }

    Value SelectedThreshold() const
    {
        Check();
        return std::prev(m_end)->first;
    }

    Value m_value = Value();
    Units m_units;
    typename Units::const_iterator m_end; // the entry after the selected unit
};

} // namespace Velmora
