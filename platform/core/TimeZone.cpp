/*
 * Hands out shared TimeZone objects, one per name or fixed offset, from caches guarded by one
 * mutex, so equal requests get the same object. Public entry points take g_zonesMutex and call the
 * *Locked helpers, which assume it is held. Named zones are checked against ICU, and custom offset
 * names fold into the offset cache. The system zone is detected once and kept until
 * resetSystemTimeZone, the default zone falls back to it, and offsets come either from the fixed
 * value or from an ICU zone built for each query.
 */
#include "platform/core/TimeZone.hpp"

#include "platform/core/IcuSupport.hpp"
#include "platform/core/Log.hpp"

#include <unicode/simpletz.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace plat {

using icu_support::fromIcu;
using icu_support::toIcu;

namespace {

// Offsets beyond 18 hours either way are refused, both for direct requests and for custom names.
constexpr int kMaximumOffset = 18 * 3600;

std::mutex g_zonesMutex;
// Zones live for the whole process so that identity comparisons stay valid.
std::map<std::string, TimeZone::Ptr, std::less<>> g_zonesByName;
std::map<int, TimeZone::Ptr> g_zonesByOffset;
TimeZone::Ptr g_systemZone;
TimeZone::Ptr g_defaultZone;

std::string offsetName(int seconds)
{
    int magnitude = seconds < 0 ? -seconds : seconds;
    // 19800 seconds gives "GMT+0530" and -3600 gives "GMT-0100". Seconds appear only when nonzero,
    // so 3661 gives "GMT+010101".
    std::string name = plat::format("GMT%c%02d%02d", seconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    if (magnitude % 60)
        name += plat::format("%02d", magnitude % 60);
    return name;
}

TimeZone::Ptr zoneForOffsetLocked(int seconds)
{
    // Offset zero shares the named "GMT" entry, which has no fixed offset, so gmt() and
    // forSecondsFromGMT(0) return the object cached under "GMT".
    if (seconds == 0) {
        auto& zone = g_zonesByName["GMT"];
        if (!zone)
            zone = std::make_shared<TimeZone>("GMT", std::nullopt);
        return zone;
    }
    auto& zone = g_zonesByOffset[seconds];
    if (!zone)
        zone = std::make_shared<TimeZone>(offsetName(seconds), seconds);
    return zone;
}

TimeZone::Ptr namedLocked(std::string_view name)
{
    if (auto found = g_zonesByName.find(name); found != g_zonesByName.end())
        return found->second;
    icu::UnicodeString canonical;
    UBool isSystemID = false;
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone::getCanonicalID(toIcu(name), canonical, isSystemID, status);
    // Names ICU cannot resolve give nullptr and are not cached, so every later lookup asks ICU
    // again.
    if (U_FAILURE(status) || canonical.isEmpty())
        return nullptr;
    if (!isSystemID) {
        // A custom "GMT+05:30": the same object as the zone for that offset.
        std::unique_ptr<icu::TimeZone> custom(icu::TimeZone::createTimeZone(toIcu(name)));
        int seconds = custom->getRawOffset() / 1000;
        if (seconds < -kMaximumOffset || seconds > kMaximumOffset)
            return nullptr;
        return zoneForOffsetLocked(seconds);
    }
    // The zone is cached under the name as given, not the canonical ID, so two aliases of one zone
    // give two objects.
    auto zone = std::make_shared<TimeZone>(std::string(name), std::nullopt);
    g_zonesByName.emplace(std::string(name), zone);
    return zone;
}

TimeZone::Ptr detectSystemZoneLocked()
{
    // An unknown host zone leaves id empty. If no zone is found for id, the host's raw offset is
    // used, and GMT when no host zone was detected.
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (host && *host != icu::TimeZone::getUnknown())
        host->getID(id);
    if (auto zone = namedLocked(fromIcu(id)))
        return zone;
    if (host)
        return zoneForOffsetLocked(host->getRawOffset() / 1000);
    return zoneForOffsetLocked(0);
}

}

TimeZone::TimeZone(std::string name, std::optional<int> fixedOffset)
    : m_name(std::move(name))
    , m_fixedOffset(fixedOffset)
{
}

TimeZone::Ptr TimeZone::gmt()
{
    std::lock_guard lock(g_zonesMutex);
    return zoneForOffsetLocked(0);
}

TimeZone::Ptr TimeZone::forSecondsFromGMT(int seconds)
{
    if (seconds < -kMaximumOffset || seconds > kMaximumOffset)
        return nullptr;
    std::lock_guard lock(g_zonesMutex);
    return zoneForOffsetLocked(seconds);
}

TimeZone::Ptr TimeZone::named(std::string_view name)
{
    if (name.empty())
        return nullptr;
    std::lock_guard lock(g_zonesMutex);
    return namedLocked(name);
}

TimeZone::Ptr TimeZone::systemTimeZone()
{
    std::lock_guard lock(g_zonesMutex);
    if (!g_systemZone)
        g_systemZone = detectSystemZoneLocked();
    return g_systemZone;
}

void TimeZone::resetSystemTimeZone()
{
    std::lock_guard lock(g_zonesMutex);
    g_systemZone.reset();
}

TimeZone::Ptr TimeZone::defaultTimeZone()
{
    {
        std::lock_guard lock(g_zonesMutex);
        if (g_defaultZone)
            return g_defaultZone;
    }
    // The lock is released before systemTimeZone takes it again, since std::mutex is not
    // recursive.
    return systemTimeZone();
}

void TimeZone::setDefaultTimeZone(Ptr zone)
{
    std::lock_guard lock(g_zonesMutex);
    g_defaultZone = std::move(zone);
}

std::unique_ptr<icu::TimeZone> TimeZone::createIcuZone() const
{
    // A fixed offset becomes an ICU SimpleTimeZone with the offset in milliseconds and the zone's
    // name as its ID.
    if (m_fixedOffset)
        return std::make_unique<icu::SimpleTimeZone>(*m_fixedOffset * 1000, toIcu(m_name));
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toIcu(m_name)));
}

int TimeZone::secondsFromGMT(Date date) const
{
    if (m_fixedOffset)
        return *m_fixedOffset;
    auto zone = createIcuZone();
    int32_t rawOffset = 0, dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    // false means date is read as a UTC instant. The result is the raw offset plus any
    // daylight-saving offset at that moment, in milliseconds.
    zone->getOffset(icu_support::toIcuTime(date), false, rawOffset, dstOffset, status);
    // An ICU failure is reported as offset 0, the same as GMT.
    if (U_FAILURE(status))
        return 0;
    return (rawOffset + dstOffset) / 1000;
}

}
