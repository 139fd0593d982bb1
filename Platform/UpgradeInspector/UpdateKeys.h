#pragma once

namespace Velmora::App {

// Product-settings keys of the automatic update check and of the statistics consent.
inline constexpr const char KEY_AUTOUPDATE[] = "AutoUpdate";
inline constexpr bool DEFAULT_AUTOUPDATE = false;
inline constexpr const char KEY_STATISTICS[] = "SendStatistics";
// Usage statistics are recorded only after the user agreed.
inline constexpr bool DEFAULT_STATISTICS = false;

} // namespace Velmora::App
