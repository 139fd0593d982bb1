#pragma once
// Media times (signed microseconds) shown as times of day, and the menu-bar question of the
// full-screen player.

#include <QTime>

#include <cstdint>

namespace Velmora::Util {

// The time of day `us` after 0:00:00, to the millisecond; negative counts as 0, a day or more
// shows as 23:59:59.999.
QTime AvTimeToQTime(long long us);
// Microseconds since 0:00:00 (millisecond precision); an invalid time is 0.
long long QTimeToAvTime(const QTime& time);

// Whether a menu bar stays visible over full-screen windows (none does on X11 desktops).
bool GlobalMenuBarVisible();

} // namespace Velmora::Util
