/*
 * Test helper that records, in one ordered log of short words, both a fetcher's notifications and
 * the callbacks it makes through the recorder. The constructor registers one observer for each of
 * the four fetcher notifications, tied to that fetcher's address. finishedSelector and
 * completionHandler return lambdas that append to the log, count their calls and keep the last
 * data and error. The observers and both lambdas capture this, so a recorder must outlive the
 * fetch it watches.
 */
#pragma once

#include "platform/core/NotificationCenter.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fttest {

// Writes down, in order, a fetcher's notifications and the callbacks it
// makes through the recorder's selectors and blocks.
class FetchRecorder {
public:
    explicit FetchRecorder(const std::shared_ptr<FtHTTPFetcher>& fetcher)
    {
        // The fetcher's address is the object each observer is registered for, which ties the
        // entries to this fetcher.
        const void* object = fetcher.get();
        const std::pair<const char*, const char*> names[] = {
            { FtHTTPFetcher::kStartedNotification, "started" },
            { FtHTTPFetcher::kStoppedNotification, "stopped" },
            { FtHTTPFetcher::kRetryDelayStartedNotification, "retry wait" },
            { FtHTTPFetcher::kRetryDelayStoppedNotification, "retry wait over" },
        };
        for (auto [name, word] : names) {
            std::string entry = word;
            // Each observer is kept in m_observers, so the registrations live as long as the
            // recorder does.
            m_observers.emplace_back(plat::NotificationCenter::defaultCenter().addObserver(std::string(name), object,
                [this, entry](const plat::Notification&) { log.push_back(entry); }));
        }
    }

    FtHTTPFetcher::FinishedSelector finishedSelector()
    {
        return [this](FtHTTPFetcher&, const std::optional<plat::Data>& received, const std::optional<plat::Error>& failure) {
            log.push_back("finished");
            ++finishedCount;
            // Whichever callback runs later overwrites data and error.
            data = received;
            error = failure;
        };
    }
    FtHTTPFetcher::CompletionHandler completionHandler()
    {
        return [this](const std::optional<plat::Data>& received, const std::optional<plat::Error>& failure) {
            log.push_back("completion");
            ++completionCount;
            data = received;
            error = failure;
        };
    }

    // True once either callback has run at least once; the pumpUntil loops in the tests wait on
    // this.
    bool done() const { return finishedCount + completionCount > 0; }
    // Gives an empty string both when no data arrived and when the body was empty.
    std::string body() const { return data ? std::string(data->begin(), data->end()) : std::string(); }
    int count(const std::string& entry) const { return int(std::count(log.begin(), log.end(), entry)); }

    // Stands for the object the selectors belong to.
    std::shared_ptr<int> delegate { std::make_shared<int>(0) };
    std::vector<std::string> log;
    int finishedCount { 0 };
    int completionCount { 0 };
    std::optional<plat::Data> data;
    std::optional<plat::Error> error;

private:
    std::vector<plat::ScopedObserver> m_observers;
};

// Copies the characters of text byte for byte, with no terminator added.
inline plat::Data bytes(std::string_view text)
{
    return plat::Data(text.begin(), text.end());
}

}
