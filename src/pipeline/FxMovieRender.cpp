/*
 * Runs movie renders one at a time on a serial queue. start registers the render in a shared set
 * and queues render(), which makes a GL context for the queue's thread and drives
 * FxMovie::processOnThisThread into an FxMovieWriter that writes under the destination's part
 * path. Once the movie is whole, render moves it into place. The result goes back to the main
 * thread, where ended is called once unless the render was cancelled. stopAllAndWait sets a global
 * flag that stops every registered render and makes later ones start stopped, then waits for the
 * queue to drain. Preview frames are throttled by a time interval and by one image in flight.
 */
#include "src/pipeline/FxMovieRender.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/media/LeftoverParts.hpp"
#include "platform/media/MediaError.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxMovie.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <tuple>

namespace {

// Often enough to look alive, rarely enough to cost nothing.
constexpr double kPreviewInterval = 0.1;

// Renders queued or running, guarded by g_rendersMutex, so that stopAllAndWait can set m_stop on
// each. These are raw pointers. Each one is erased by its queued block, which holds a shared_ptr
// to the render until after the erase.
std::mutex g_rendersMutex;
std::set<FxMovieRender*> g_renders;
// Set by stopAllAndWait and never cleared here. Renders started after it begin stopped, and their
// results are not posted to the main thread.
std::atomic<bool> g_ending { false };

// Seconds on the monotonic clock. Only differences between two readings are used, compared against
// kPreviewInterval.
double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}

FxMovieRender::FxMovieRender(Settings settings, std::function<void(plat::Image)> preview,
    std::function<void(const std::optional<plat::Error>&)> ended)
    : m_settings(std::move(settings))
    , m_preview(std::move(preview))
    , m_ended(std::move(ended))
{
}

plat::DispatchQueue& FxMovieRender::renderingQueue()
{
    // Never destroyed: the program's end stops renders with stopAllAndWait.
    static auto* queue = new plat::DispatchQueue("lc.pipeline.render");
    return *queue;
}

std::shared_ptr<FxMovieRender> FxMovieRender::start(Settings settings, std::function<void(plat::Image)> preview,
    std::function<void(const std::optional<plat::Error>&)> ended)
{
    // The constructor is private, so the render is made with new rather than make_shared.
    std::shared_ptr<FxMovieRender> render(new FxMovieRender(std::move(settings), std::move(preview), std::move(ended)));
    {
        std::lock_guard lock(g_rendersMutex);
        // Registered and checked against g_ending under the lock stopAllAndWait takes. A render
        // started while the program ends is either flagged by that loop or sees g_ending here.
        g_renders.insert(render.get());
        if (g_ending)
            render->m_stop = true;
    }
    // The block captures a shared_ptr, so the render lives until its main-thread result has run,
    // even if the caller drops what start returned.
    renderingQueue().async([render] {
        auto failure = render->render();
        {
            std::lock_guard lock(g_rendersMutex);
            // Unregistered first, so stopAllAndWait never flags a render whose block is already
            // finishing.
            g_renders.erase(render.get());
        }
        // While the program ends, ended is not called and the file is left as render left it.
        if (g_ending)
            return;
        plat::dispatchAsyncMain([render, failure] {
            // Checked on the main thread, where cancel() runs. A cancel that lands before this
            // block runs wins over a render that finished.
            if (render->m_cancelled) {
                // Cancelled after it was whole: it goes all the same. A
                // failed render made no file there to remove.
                if (!failure) {
                    std::error_code ignored;
                    std::filesystem::remove(render->m_settings.destination, ignored);
                }
                return;
            }
            // The exchange leaves m_ended null, so ended runs at most once. cancel may already
            // have emptied it.
            if (auto ended = std::exchange(render->m_ended, nullptr))
                ended(failure);
            render->m_preview = nullptr;
        });
    });
    return render;
}

void FxMovieRender::cancel()
{
    m_cancelled = true;
    m_stop = true;
    // The callbacks are only read on the main thread, so emptying them here drops whatever they
    // captured. The two flags are what the render thread sees.
    m_preview = nullptr;
    m_ended = nullptr;
}

void FxMovieRender::stopAllAndWait()
{
    {
        std::lock_guard lock(g_rendersMutex);
        g_ending = true;
        // Each running or queued render sees m_stop at its next frame or wait.
        for (auto* render : g_renders)
            render->m_stop = true;
    }
    // The queue is serial, so an empty sync block returns only after every block queued before it
    // has finished, the running render included.
    renderingQueue().sync([] {});
}

bool FxMovieRender::waitForMainLoop()
{
    // The promise is shared so that the posted block can still set it after this function has
    // returned false.
    auto ran = std::make_shared<std::promise<void>>();
    auto done = ran->get_future();
    plat::dispatchAsyncMain([ran] { ran->set_value(); });
    // Polls in 10 ms slices rather than blocking. While the main thread is inside stopAllAndWait
    // it waits on this queue, and g_ending, set before that wait, lets this return instead of
    // waiting forever.
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        if (g_ending)
            return false;
    return true;
}

void FxMovieRender::offerPreview(FxFilter& previewStage)
{
    // The stage draws only the frames that are to be shown: one is drawn
    // once the last has been shown and the interval is up, and read back
    // after it.
    if (!previewStage.preventRendering()) {
        // Turned back off right after the one frame is drawn, so the stage draws nothing more
        // until the next interval is up.
        previewStage.setPreventRendering(true);
        auto image = previewStage.imageFromCurrentlyProcessedOutputWithOrientation(plat::ImageOrientation::Up);
        // No image: nothing is posted and m_lastPreviewTime is kept, so the next call can turn
        // drawing on again as soon as the old interval is up.
        if (!image || image->isEmpty())
            return;
        m_lastPreviewTime = secondsNow();
        m_previewInFlight = true;
        // Example: an image posted at 5.00 s is shown. Calls at 5.05 s change nothing. The first
        // call at or after 5.10 s with nothing in flight lets the stage draw, and the call after
        // that reads the image back.
        plat::dispatchAsyncMain([self = shared_from_this(), image = std::move(*image)] {
            // Cleared even when cancelled, so the flag never sticks.
            self->m_previewInFlight = false;
            if (self->m_preview && !self->m_cancelled)
                self->m_preview(image);
        });
        return;
    }
    if (!m_previewInFlight && secondsNow() - m_lastPreviewTime >= kPreviewInterval)
        previewStage.setPreventRendering(false);
}

std::optional<plat::Error> FxMovieRender::render()
{
    // A render stopped before it ran makes no context at all.
    if (m_stop)
        return stopped();
    // Declared outside the try so that the context outlives every stage made in
    // renderWithThisThreadsContext, all of which are released before it returns.
    std::optional<FxOpenGLESContext::ThreadContext> context;
    try {
        context.emplace();
        return renderWithThisThreadsContext();
    } catch (const plat::FatalError& error) {
        plat::logErrorf("The render cannot go on: %s", error.what());
        std::error_code ignored;
        // A FatalError, such as an incomplete framebuffer in the writer, leaves a partial file
        // under the part name. It is removed here.
        std::filesystem::remove(plat::renderPartPath(m_settings.destination), ignored);
        return plat::mediaError(plat::kMediaErrorUnknown, error.what());
    }
}

plat::Error FxMovieRender::stopped()
{
    return plat::mediaError(plat::kMediaErrorUnknown, "The render was stopped");
}

std::optional<plat::Error> FxMovieRender::renderWithThisThreadsContext()
{
    std::optional<plat::Error> failure;
    {
        auto look = m_settings.makeLook();
        // The look's filter must also be an FxInput to be the movie's target. Otherwise nothing is
        // drawn or written.
        auto filterInput = std::dynamic_pointer_cast<FxInput>(look.filter);
        if (!filterInput)
            return plat::mediaError(plat::kMediaErrorUnknown, "The look cannot be drawn");
        auto movie = FxMovie::create(m_settings.source);
        movie->addTarget(filterInput);
        auto writer = FxMovieWriter::create(plat::renderPartPath(m_settings.destination), m_settings.size,
            m_settings.makeMetadata ? m_settings.makeMetadata() : std::vector<plat::MetadataItem> {});
        // Written under the part path and kept under its unfinished name, so the destination
        // appears only through the move below.
        writer->setKeepsUnfinishedNameUntilFinished(true);
        writer->setShouldPassthroughAudio(true);
        look.filter->addTarget(writer);
        std::shared_ptr<FxFilter> previewStage;
        if (!m_settings.previewSize.isEmpty()) {
            previewStage = std::make_shared<FxFilter>();
            previewStage->forceProcessingAtSize(m_settings.previewSize);
            look.filter->addTarget(previewStage);
        }
        movie->setAudioEncodingTarget(writer);
        // Recording starts before the first frame is read, so the writer takes the movie's first
        // frame.
        writer->startRecording();

        failure = movie->processOnThisThread(*writer, m_stop, [&] {
            if (previewStage)
                offerPreview(*previewStage);
        });
        // A stop that processOnThisThread returned from without a failure still counts as one, so
        // no partial movie is moved into place.
        if (!failure && m_stop)
            failure = stopped();
        if (!failure) {
            // Only a movie read to its end is finished, and the writer's own failure takes over if
            // finishing fails.
            writer->finishRecording();
            if (writer->hasFailed())
                failure = writer->failure();
        }
        // Stopped, the writer only discards what it wrote: nothing failed.
        if (failure && !writer->hasFailed() && m_stop && writer->assetWriter())
            writer->assetWriter()->cancelWriting();
        else if (failure && !writer->hasFailed())
            writer->reportFailure(*failure);
        if (!failure) {
            plat::Error error;
            // Never overwrites an existing destination; that case comes back as the render's
            // failure.
            if (!plat::moveWithoutReplacing(plat::renderPartPath(m_settings.destination), m_settings.destination, &error))
                failure = error;
        }
        std::error_code ignored;
        // Removes the part file whatever happened. After a successful move nothing is left there.
        std::filesystem::remove(plat::renderPartPath(m_settings.destination), ignored);
        // Whatever the writer posted to the main loop (a failure, say) holds
        // it there for a moment: those run before the stages go, so that
        // they go here, with the context their objects live in.
        if (!waitForMainLoop()) {
            // The program is ending: its stages go with the process.
            (void)new auto(std::make_tuple(std::move(look), std::move(movie), std::move(writer), std::move(previewStage)));
            return failure;
        }
        // The links between stages are cut before they go out of scope here, while the context
        // still exists.
        movie->removeAllTargets();
        look.filter->removeAllTargets();
    }
    return failure;
}
