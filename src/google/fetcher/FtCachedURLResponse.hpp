#pragma once

#include "platform/core/Value.hpp"
#include "platform/net/URLResponse.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// One remembered response of an FtURLCache. Dates are run-loop clock times,
// so tests can age entries with the virtual clock.
class FtCachedURLResponse {
public:
    FtCachedURLResponse(std::shared_ptr<plat::URLResponse> response, std::optional<plat::Data> data);

    const std::shared_ptr<plat::URLResponse>& response() const { return m_response; }
    const std::optional<plat::Data>& data() const { return m_data; }
    std::size_t dataLength() const { return m_data ? m_data->size() : 0; }

    double useDate() const;
    void markUsed();
    // Set by whoever handed the entry out, while the cache may be pruning.
    std::optional<double> reservationDate() const;
    void setReservationDate(std::optional<double> date);

    // Oldest use first.
    bool compareUseDate(const FtCachedURLResponse& other) const;
    std::string description() const;

private:
    std::shared_ptr<plat::URLResponse> m_response;
    std::optional<plat::Data> m_data;
    mutable std::mutex m_mutex;
    double m_useDate { 0 };
    // Orders entries used within one tick of the clock.
    std::uint64_t m_useSequence { 0 };
    std::optional<double> m_reservationDate;
};
