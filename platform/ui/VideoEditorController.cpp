#include "platform/ui/VideoEditorController.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/FFmpegLibraries.hpp"
#include "platform/media/LeftoverParts.hpp"
#include "platform/media/MovieTrim.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/VideoTrimViewController.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <limits>

namespace plat {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { ffmpeg::avformat().avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

Input openMovie(const std::filesystem::path& path)
{
    // Only QuickTime-family movies: a guess from the name alone would take
    // any file called .m4v for a raw stream.
    AVFormatContext* context = nullptr;
    if (ffmpeg::avformat().avformat_open_input(&context, path.c_str(), ffmpeg::avformat().av_find_input_format("mov"), nullptr) < 0)
        return nullptr;
    // Not probed: the header says what the tracks are, and probing decodes
    // frames, which for a very large picture holds the caller for a second.
    return Input(context);
}

}

// Encoding a range or copying a large movie takes a while, and the screen
// keeps drawing meanwhile. Leaked: a write may still run while the process
// exits.
DispatchQueue& VideoEditorController::writingQueue()
{
    static auto* queue = new DispatchQueue("plat.VideoEditorController.writing");
    return *queue;
}

VideoEditorController::VideoEditorController()
{
    setTitle(std::string("Trim"));
}

bool VideoEditorController::canEditVideoAtPath(const std::filesystem::path& path)
{
    Input input = openMovie(path);
    if (!input)
        return false;
    for (unsigned index = 0; index < input->nb_streams; ++index) {
        if (input->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return true;
    }
    return false;
}

void VideoEditorController::setTrimRange(double start, double end)
{
    m_trimRange = std::make_pair(std::max(0.0, start), std::max(start, end));
    if (m_trimViewController)
        m_trimViewController->setRange(m_trimRange->first, m_trimRange->second);
}

void VideoEditorController::loadView()
{
    if (!m_trimViewController) {
        m_trimViewController = std::make_shared<VideoTrimViewController>(m_videoPath, "Save");
        m_trimViewController->setMaximumDuration(m_videoMaximumDuration);
        if (m_trimRange)
            m_trimViewController->setRange(m_trimRange->first, m_trimRange->second);
        std::weak_ptr<VideoEditorController> weakSelf = std::static_pointer_cast<VideoEditorController>(shared_from_this());
        m_trimViewController->onCancel = [weakSelf] {
            if (auto self = weakSelf.lock())
                self->cancel();
        };
        m_trimViewController->onConfirm = [weakSelf](double start, double end) {
            if (auto self = weakSelf.lock()) {
                self->m_trimRange = std::make_pair(start, end);
                self->save();
            }
        };
        m_trimViewController->onRangeChanged = [weakSelf](double start, double end) {
            if (auto self = weakSelf.lock())
                self->m_trimRange = std::make_pair(start, end);
        };
        setViewControllers({ m_trimViewController });
    }
    NavigationController::loadView();
    // Above the trimming screen, which goes in under the bar.
    m_busyWheel = std::make_unique<BusyWheel>(*view());
    m_busyWheel->setShown(m_writing != nullptr);
}

bool VideoEditorController::escapeKeyPressed()
{
    cancel();
    return true;
}

VideoEditorController::WrittenMovie VideoEditorController::writeTrimmedCopy(
    const std::filesystem::path& source, double start, double end, const std::atomic<bool>* stop)
{
    std::error_code code;
    std::filesystem::create_directories(temporaryDirectory(), code);
    auto target = trimmedCopyPath(temporaryDirectory());
    // Written under a temporary name, so a failure never leaves half a movie.
    auto partial = target;
    partial += ".part";
    auto error = writeTrimmedMovie(source, partial, start, end, stop);
    if (!error) {
        std::filesystem::rename(partial, target, code);
        if (code)
            error = posixError(code.value(), target);
    }
    if (error) {
        std::filesystem::remove(partial, code);
        return { std::nullopt, error };
    }
    return { target, std::nullopt };
}

Error VideoEditorController::errorNamingMovie(Error error, const std::filesystem::path& source)
{
    auto description = error.localizedDescription();
    auto replace = [&](const std::string& what, const std::string& with) {
        if (what.empty())
            return;
        for (auto at = description.find(what); at != std::string::npos; at = description.find(what, at + with.size()))
            description.replace(at, what.size(), with);
    };
    replace(source.string(), source.filename().string());
    replace((temporaryDirectory() / "").string(), "");
    error.userInfo.set(Error::kLocalizedDescriptionKey, description);
    return error;
}

std::shared_ptr<std::atomic<bool>> VideoEditorController::writeOffTheMainThread(
    std::function<WrittenMovie(const std::atomic<bool>& stop)> write, std::function<void(const WrittenMovie&)> done)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    writingQueue().async([stop, write = std::move(write), done = std::move(done)]() mutable {
        WrittenMovie outcome;
        if (!*stop)
            outcome = write(*stop);
        // The flag is set on the main loop only, so it is read there.
        dispatchAsyncMain([stop, done = std::move(done), outcome] {
            if (!*stop)
                return done(outcome);
            if (outcome.first) {
                std::error_code ignored;
                std::filesystem::remove(*outcome.first, ignored);
            }
        });
    });
    return stop;
}

void VideoEditorController::save()
{
    // A second tap while the first is being written would report twice.
    if (m_writing || m_ended)
        return;
    double start = m_trimRange ? m_trimRange->first : 0;
    double end = m_trimRange ? m_trimRange->second : std::numeric_limits<double>::max();
    end = std::min(end, start + m_videoMaximumDuration);
    auto self = std::static_pointer_cast<VideoEditorController>(shared_from_this());
    m_writing = writeOffTheMainThread(
        [source = m_videoPath, start, end](const std::atomic<bool>& stop) { return writeTrimmedCopy(source, start, end, &stop); },
        [self](const WrittenMovie& outcome) { self->rangeWritten(outcome); });
    showWorking(true);
}

void VideoEditorController::rangeWritten(const WrittenMovie& outcome)
{
    m_writing.reset();
    showWorking(false);
    const auto& [target, error] = outcome;
    auto delegate = m_delegate.lock();
    if (!delegate) {
        // No one left to hand the copy to: it goes at once.
        if (target)
            TrimmedCopy::adopt(*target, temporaryDirectory());
        return;
    }
    m_ended = true;
    if (target)
        delegate->didSaveEditedVideoToPath(*this, *target);
    else
        delegate->didFailWithError(*this, errorNamingMovie(error.value_or(posixError(EIO, m_videoPath)), m_videoPath));
}

void VideoEditorController::showWorking(bool working)
{
    if (m_trimViewController)
        m_trimViewController->setWorking(working);
    if (m_busyWheel)
        m_busyWheel->setShown(working);
}

void VideoEditorController::cancel()
{
    if (m_ended)
        return;
    // The range being written is not wanted: it stops, and goes.
    if (m_writing) {
        *m_writing = true;
        m_writing.reset();
        showWorking(false);
    }
    m_ended = true;
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->videoEditorControllerDidCancel(*this);
}

}
