/*
 * Converts between microsecond counts and QTime, which cannot hold a full day.
 */
#include "LoomToolbox/MediaTime.h"

namespace Velmora::Util {

QTime AvTimeToQTime(long long us)
{
    constexpr long long day = 24LL * 3600 * 1000;
    long long ms = us <= 0 ? 0 : us / 1000;
    // addMSecs wraps at midnight, so exactly 24 hours would otherwise show as 0:00:00.
    if (ms >= day)
        ms = day - 1;
    return QTime(0, 0).addMSecs(int(ms));
}

long long QTimeToAvTime(const QTime& time)
{
    return time.isValid() ? (long long)(QTime(0, 0).msecsTo(time)) * 1000 : 0;
}

bool GlobalMenuBarVisible()
{
    return false;
}

} // namespace Velmora::Util
