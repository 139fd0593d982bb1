#pragma once

#include "SetupFacets/IPreset.h"

#include <QJsonObject>

#include <string>

namespace Velmora::ClientAPI::PresetJson {

// One preset of a catalogue file to and from JSON. Read throws std::runtime_error with the
// reason when a required value is missing or has the wrong type.
Conf::MutablePresetPtr Read(const QJsonObject& object);
QJsonObject Write(const Conf::IPreset& preset);

} // namespace Velmora::ClientAPI::PresetJson
