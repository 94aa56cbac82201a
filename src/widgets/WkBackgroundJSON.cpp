#include "src/widgets/WkBackgroundJSON.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/ViewController.hpp"
#include "src/http/json/JsonCodecDeserializing.hpp"

#include <atomic>
#include <thread>

namespace WkCategory {

namespace {

std::atomic<unsigned> runningJobs { 0 };

// The platform's code for JSON it could not read, used for reading options
// the reader refuses, so that they reach the error handler instead of
// ending the process on the job's thread.
constexpr std::int64_t kJSONReadingErrorCode = 3840;

struct JSONJob {
    std::shared_ptr<plat::ViewController> controller;
    plat::Dictionary dictionary;
    JSONCallback callback;
    JSONBackgroundProcessor backgroundProcessor;
    JSONErrorHandler errorHandler;
};

// A controller owns views, which belong to the main thread: when the job
// holds the last reference, it is let go there.
void releaseOnMainThread(std::shared_ptr<plat::ViewController> controller)
{
    if (controller)
        plat::RunLoop::main().post([controller = std::move(controller)] {});
}

void processJSONData(JSONJob job)
{
    const plat::Data& data = job.dictionary.get("data").asData();
    const auto flags = std::uint32_t(job.dictionary.get("flags").unsignedValue());
    plat::Error error;
    std::optional<plat::Value> decoded;
    try {
        decoded = objectFromJSONData(data, flags, &error);
    } catch (const plat::Exception& exception) {
        error = plat::Error::withDescription("NSCocoaErrorDomain", kJSONReadingErrorCode, exception.reason());
    }
    if (!decoded) {
        if (job.errorHandler)
            job.errorHandler.function(error);
        releaseOnMainThread(std::move(job.controller));
        return;
    }
    std::optional<plat::Value> result = std::move(decoded);
    if (job.backgroundProcessor)
        result = job.backgroundProcessor.function(*result);
    if (!job.callback) {
        releaseOnMainThread(std::move(job.controller));
        return;
    }
    // The controller travels with the callback so that it outlives the call.
    plat::RunLoop::main().post([controller = std::move(job.controller), callback = std::move(job.callback.function),
                                   result = std::move(result)] { callback(result); });
}

}

plat::Dictionary makeJSONJob(const plat::Data& data, std::uint32_t readingOptions, const JSONCallback& callback,
    const JSONBackgroundProcessor& backgroundProcessor, const JSONErrorHandler& errorHandler)
{
    plat::Dictionary job;
    job.set("data", data);
    job.set("flags", readingOptions);
    if (callback)
        job.set("callback", callback.name);
    if (backgroundProcessor)
        job.set("backgroundProcessor", backgroundProcessor.name);
    if (errorHandler)
        job.set("errroSelector", errorHandler.name);
    return job;
}

void processJSONDataInBackground(std::shared_ptr<plat::ViewController> controller, const plat::Data& data,
    JSONCallback callback, JSONBackgroundProcessor backgroundProcessor, JSONErrorHandler errorHandler,
    std::uint32_t readingOptions)
{
    JSONJob job { std::move(controller), makeJSONJob(data, readingOptions, callback, backgroundProcessor, errorHandler),
        std::move(callback), std::move(backgroundProcessor), std::move(errorHandler) };
    ++runningJobs;
    std::thread([job = std::move(job)]() mutable {
        processJSONData(std::move(job));
        --runningJobs;
    }).detach();
}

unsigned backgroundJSONJobsRunning()
{
    return runningJobs.load();
}

}
