#pragma once

// Decoding JSON off the main thread for any screen controller
// (UIViewController(WkCategory)).

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plat {
class ViewController;
}

namespace WkCategory {

// A method of the controller handed over by name, as the job records it.
template<class Function>
struct JSONSelector {
    std::string name;
    Function function;

    explicit operator bool() const { return bool(function); }
};

// The decoded value on the main thread; none when the background processor
// answered none.
using JSONCallback = JSONSelector<std::function<void(const std::optional<plat::Value>&)>>;
// Runs on the job's thread; its answer replaces the decoded value.
using JSONBackgroundProcessor = JSONSelector<std::function<std::optional<plat::Value>(const plat::Value&)>>;
// Runs on the job's thread with the decoding error.
using JSONErrorHandler = JSONSelector<std::function<void(const plat::Error&)>>;

// The job handed to the background thread: "data", "flags" and the names of
// the selectors given under "callback", "backgroundProcessor" and
// "errroSelector" (sic: callers read that key).
plat::Dictionary makeJSONJob(const plat::Data& data, std::uint32_t readingOptions, const JSONCallback& callback,
    const JSONBackgroundProcessor& backgroundProcessor, const JSONErrorHandler& errorHandler);

// Decodes `data` with the project's JSON reader on a new thread, keeping the
// controller alive until the job ends. On success the processor (if any)
// runs there, then the callback on the main thread; on failure only the
// error handler runs, on the job's thread. A job without a callback still
// runs its processor and calls nothing else.
void processJSONDataInBackground(std::shared_ptr<plat::ViewController> controller, const plat::Data& data,
    JSONCallback callback, JSONBackgroundProcessor backgroundProcessor, JSONErrorHandler errorHandler,
    std::uint32_t readingOptions);

inline void processJSONDataInBackground(std::shared_ptr<plat::ViewController> controller, const plat::Data& data,
    JSONCallback callback)
{
    processJSONDataInBackground(std::move(controller), data, std::move(callback), {}, {}, 0);
}
inline void processJSONDataInBackground(std::shared_ptr<plat::ViewController> controller, const plat::Data& data,
    JSONCallback callback, std::uint32_t readingOptions)
{
    processJSONDataInBackground(std::move(controller), data, std::move(callback), {}, {}, readingOptions);
}
inline void processJSONDataInBackground(std::shared_ptr<plat::ViewController> controller, const plat::Data& data,
    JSONCallback callback, JSONBackgroundProcessor backgroundProcessor, std::uint32_t readingOptions)
{
    processJSONDataInBackground(std::move(controller), data, std::move(callback), std::move(backgroundProcessor), {},
        readingOptions);
}
inline void processJSONDataInBackground(std::shared_ptr<plat::ViewController> controller, const plat::Data& data,
    JSONCallback callback, JSONBackgroundProcessor backgroundProcessor, JSONErrorHandler errorHandler)
{
    processJSONDataInBackground(std::move(controller), data, std::move(callback), std::move(backgroundProcessor),
        std::move(errorHandler), 0);
}

// Jobs whose thread has not finished yet.
unsigned backgroundJSONJobsRunning();

}
