#pragma once

#include <Qt>

namespace Velmora {

// The preset lists (0 Popular, 1 Devices, 2 Video, 3 Audio, 4 Images, 5 Users, 6 outside the
// lists) and the acceleration kinds. Declared here without their values, so that headers can be
// included beside either library that defines them; sources take the values from
// SetupFacets/Enums.h.
enum PresetGroupType : int;
enum TranscodingFeatures : int;

// Data roles of the preset browser's list items, read by every view of the browser.
enum PresetItemRoles : int {
    PresetIdRole = Qt::UserRole + 1,            // 257 QString: preset identifier
    PresetGroupTagRole = Qt::UserRole + 2,      // 258 QString: group tag (group tiles only)
    PresetNameRole = Qt::UserRole + 3,          // 259 QString: localized preset name
    PresetIconRole = Qt::UserRole + 4,          // 260 QIcon: preset icon
    PresetGroupTypeRole = Qt::UserRole + 5,     // 261 int: PresetGroupType of the item
    PresetFormatRole = Qt::UserRole + 6,        // 262 QString: format name, upper case
    PresetResolutionRole = Qt::UserRole + 7,    // 263 QString
    PresetVideoCodecRole = Qt::UserRole + 8,    // 264 QString
    PresetAudioCodecRole = Qt::UserRole + 9,    // 265 QString
    NoAccelerationIconRole = Qt::UserRole + 10, // 266: never stored, means no badge
    SwiftpassIconRole = Qt::UserRole + 11,      // 267 QIcon
    IntelIconRole = Qt::UserRole + 12,          // 268 QIcon
    NvidiaIconRole = Qt::UserRole + 13,         // 269 QIcon
    AmdIconRole = Qt::UserRole + 14,            // 270 QIcon
    AccelerationIconRole = Qt::UserRole + 15,   // 271 int: which of 266..270 to show
};

} // namespace Velmora
