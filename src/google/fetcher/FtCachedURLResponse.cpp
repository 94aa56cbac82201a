/*
 * Holds one cached response and its body, and keeps a last-use time, a use sequence and an
 * optional reservation time under a per-entry mutex. markUsed stamps the clock time together with
 * a process-wide increasing sequence. compareUseDate orders entries by time and then by sequence,
 * so entries touched within the same clock tick still sort in the order they were used.
 */
#include "src/google/fetcher/FtCachedURLResponse.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"

#include <atomic>

namespace {

std::uint64_t nextUseSequence()
{
    // Atomic so that entries marked from different threads get distinct numbers; the pre-increment
    // makes the first number handed out 1.
    static std::atomic<std::uint64_t> sequence { 0 };
    return ++sequence;
}

}

FtCachedURLResponse::FtCachedURLResponse(std::shared_ptr<plat::URLResponse> response, std::optional<plat::Data> data)
    : m_response(std::move(response))
    , m_data(std::move(data))
{
    // Construction counts as a use, so a new entry sorts as the newest.
    markUsed();
}

double FtCachedURLResponse::useDate() const
{
    std::lock_guard lock(m_mutex);
    return m_useDate;
}

std::optional<double> FtCachedURLResponse::reservationDate() const
{
    std::lock_guard lock(m_mutex);
    return m_reservationDate;
}

void FtCachedURLResponse::setReservationDate(std::optional<double> date)
{
    std::lock_guard lock(m_mutex);
    m_reservationDate = date;
}

void FtCachedURLResponse::markUsed()
{
    std::lock_guard lock(m_mutex);
    m_useDate = plat::Clock::now();
    m_useSequence = nextUseSequence();
}

bool FtCachedURLResponse::compareUseDate(const FtCachedURLResponse& other) const
{
    // Comparing an entry with itself returns early, because locking the same mutex twice in
    // scoped_lock would deadlock.
    if (&other == this)
        return false;
    // scoped_lock takes both mutexes with deadlock avoidance, so two threads comparing a with b
    // and b with a cannot block each other.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    if (m_useDate != other.m_useDate)
        return m_useDate < other.m_useDate;
    return m_useSequence < other.m_useSequence;
}

std::string FtCachedURLResponse::description() const
{
    std::lock_guard lock(m_mutex);
    // "nil" marks a missing body, while an empty body prints 0.
    std::string bytes = m_data ? std::to_string(m_data->size()) : "nil";
    std::string reservation = m_reservationDate ? plat::format(" resDate:%.3f", *m_reservationDate) : "";
    return plat::format("FtCachedURLResponse %p: {bytes:%s useDate:%.3f%s}", static_cast<const void*>(this),
        bytes.c_str(), m_useDate, reservation.c_str());
}
