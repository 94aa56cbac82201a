#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/media/MetadataItem.hpp"
#include "src/pipeline/FxOutput.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FxFilter;

// A movie file drawn through a filter into a new movie, sound unchanged,
// on a thread with a GL context of its own (renderingQueue()): the frames'
// upload, drawing, read-back and encoding, and the file's finishing, hold
// the main loop for no turn, however large the frames. The main thread
// hears only what it asked for: small frames for a preview now and then,
// and the end. Each frame is drawn only once the writer has room for it,
// and frames larger than full HD are decoded one ahead, so that what is in
// flight stays bounded by the frame size rather than the movie's length.
class FxMovieRender : public std::enable_shared_from_this<FxMovieRender> {
public:
    // Made on the render's thread: the filter the frames go through, and
    // whatever must live as long as it (a look's overlay picture).
    struct Look {
        std::shared_ptr<FxOutput> filter;
        std::shared_ptr<FxOutput> keptAlongside;
    };

    struct Settings {
        std::filesystem::path source;
        // Written under a hidden unfinished name, given this one once whole.
        std::filesystem::path destination;
        // In pixels: every frame is drawn at this size.
        plat::Size size;
        std::function<Look()> makeLook;
        // Read on the render's thread, so that opening the file costs the
        // main loop nothing.
        std::function<std::vector<plat::MetadataItem>()> makeMetadata;
        // The preview frames' size in pixels; none are made when empty.
        plat::Size previewSize;
    };

    // Starts at once; the callbacks come on the main thread, none after
    // cancel(). `ended` comes once, with the failure if the render failed:
    // on success the destination holds the whole movie, on failure nothing
    // of it is left.
    static std::shared_ptr<FxMovieRender> start(Settings settings, std::function<void(plat::Image)> preview,
        std::function<void(const std::optional<plat::Error>&)> ended);

    // Main thread: no callback comes after this. The render stops at its
    // next frame and removes what it wrote, the destination included.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // The serial queue renders run on, one at a time.
    static plat::DispatchQueue& renderingQueue();
    // Stops every render under way and waits until each has let go of what
    // it made: for the end of the program.
    static void stopAllAndWait();

private:
    FxMovieRender(Settings settings, std::function<void(plat::Image)> preview,
        std::function<void(const std::optional<plat::Error>&)> ended);

    // On the rendering queue.
    std::optional<plat::Error> render();
    std::optional<plat::Error> renderWithThisThreadsContext();
    static plat::Error stopped();
    void offerPreview(FxFilter& previewStage);
    // Waits until the main loop has run what was posted to it before now,
    // unless the program is ending; false then.
    bool waitForMainLoop();

    const Settings m_settings;
    std::function<void(plat::Image)> m_preview;
    std::function<void(const std::optional<plat::Error>&)> m_ended;
    // Set on the main thread; read there and on the render's.
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_stop { false };
    // A preview frame is on its way to the main thread.
    std::atomic<bool> m_previewInFlight { false };
    double m_lastPreviewTime { -1 };
};
