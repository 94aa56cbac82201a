/*
 * Keeps a session's inputs and outputs and links each output to every input of its medium through
 * connections. While running, it hands frames and sound to them from a background loop thread or,
 * in manual stepping, one at a time on request. Captures take m_deviceMutex first, then m_mutex
 * only briefly to snapshot the routes, timing and the run's flag, so device calls and deliveries
 * happen with m_mutex released. Each run gets a fresh shared running flag. stopRunning clears that
 * flag, joins the loop, waits for deliveries and ends device capture, in that order.
 */
#include "platform/media/CaptureSession.hpp"

#include "platform/core/Exception.hpp"
#include "platform/media/AudioSession.hpp"

#include <algorithm>

namespace plat {

namespace {

// Shared by every session. admitsInput and admitsOutput call the rule while holding this mutex, so
// a rule that sets a rule would block on it.
std::mutex g_rulesMutex;
std::function<bool(const CaptureDeviceInput&)> g_inputRule;
std::function<bool(const CaptureOutput&)> g_outputRule;

bool admitsInput(const CaptureDeviceInput& input)
{
    std::lock_guard lock(g_rulesMutex);
    return !g_inputRule || g_inputRule(input);
}

bool admitsOutput(const CaptureOutput& output)
{
    std::lock_guard lock(g_rulesMutex);
    return !g_outputRule || g_outputRule(output);
}

}

// Stops first so the loop thread, which holds `this`, is joined and deliveries are done before
// members go. It then detaches inputs and outputs so another session can take them, and clears
// each output's connections under the output's lock, taken inside m_mutex in the same order as
// rebuildConnectionsLocked.
CaptureSession::~CaptureSession()
{
    stopRunning();
    std::lock_guard lock(m_mutex);
    for (auto& input : m_inputs)
        input->m_session = nullptr;
    for (auto& output : m_outputs) {
        output->m_session = nullptr;
        std::lock_guard outputLock(output->m_mutex);
        output->m_connections.clear();
    }
}

// Compared by string value, not by pointer. m_preset only ever holds one of these four, since it
// starts as 640x480 and setSessionPreset checks, so applyPresetLocked and captureVideo dereference
// the result unchecked.
std::optional<VideoDimensions> CaptureSession::dimensionsForSessionPreset(const std::string& preset)
{
    if (preset == kCaptureSessionPreset640x480)
        return VideoDimensions { 640, 480 };
    if (preset == kCaptureSessionPreset1280x720)
        return VideoDimensions { 1280, 720 };
    if (preset == kCaptureSessionPreset1920x1080)
        return VideoDimensions { 1920, 1080 };
    if (preset == kCaptureSessionPresetPhoto)
        return VideoDimensions { 2592, 1936 };
    return std::nullopt;
}

void CaptureSession::setInputAdmissionRule(std::function<bool(const CaptureDeviceInput&)> rule)
{
    std::lock_guard lock(g_rulesMutex);
    g_inputRule = std::move(rule);
}

void CaptureSession::setOutputAdmissionRule(std::function<bool(const CaptureOutput&)> rule)
{
    std::lock_guard lock(g_rulesMutex);
    g_outputRule = std::move(rule);
}

void CaptureSession::beginConfiguration()
{
    std::lock_guard lock(m_mutex);
    ++m_configurationDepth;
}

void CaptureSession::commitConfiguration()
{
    std::lock_guard lock(m_mutex);
    // Extra commits are ignored rather than driving the depth negative. Capture resumes once the
    // depth is back at zero.
    if (m_configurationDepth > 0)
        --m_configurationDepth;
}

std::string CaptureSession::sessionPreset() const
{
    std::lock_guard lock(m_mutex);
    return m_preset;
}

bool CaptureSession::canSetSessionPreset(const std::string& preset) const
{
    return dimensionsForSessionPreset(preset).has_value();
}

void CaptureSession::setSessionPreset(const std::string& preset)
{
    // Throwing here leaves the preset and every input's size unchanged.
    if (!canSetSessionPreset(preset))
        throw Exception(Exception::kInvalidArgument, "unknown capture session preset " + preset);
    std::lock_guard lock(m_mutex);
    m_preset = preset;
    applyPresetLocked();
}

// Every input gets the preset's size, audio inputs included. The caller holds m_mutex.
void CaptureSession::applyPresetLocked()
{
    const VideoDimensions dimensions = *dimensionsForSessionPreset(m_preset);
    for (auto& input : m_inputs)
        input->m_activeDimensions = dimensions;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const
{
    // Rejects null, an input already held by any session, one the global rule refuses, and a
    // second input of a medium already present. The rule runs before m_mutex is taken, so the two
    // mutexes are not held together.
    if (!input || input->m_session || !admitsInput(*input))
        return false;
    std::lock_guard lock(m_mutex);
    return std::none_of(m_inputs.begin(), m_inputs.end(), [&](const std::shared_ptr<CaptureDeviceInput>& existing) {
        return existing->device()->mediaType() == input->device()->mediaType();
    });
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!canAddInput(input))
        throw Exception(Exception::kInvalidArgument, "the capture session cannot add this input");
    std::lock_guard lock(m_mutex);
    input->m_session = this;
    m_inputs.push_back(input);
    // Sizes the new input to the current preset, then connects it to each output of its medium.
    applyPresetLocked();
    rebuildConnectionsLocked();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find(m_inputs.begin(), m_inputs.end(), input);
        if (found == m_inputs.end())
            return;
        input->m_session = nullptr;
        m_inputs.erase(found);
        rebuildConnectionsLocked();
    }
    // Runs after m_mutex is released because endCapture waits on m_deviceMutex. A capture under
    // way holds that mutex and then takes m_mutex, so waiting for it while holding m_mutex would
    // deadlock.
    endCapture({ input });
}

void CaptureSession::endCapture(const std::vector<std::shared_ptr<CaptureDeviceInput>>& inputs)
{
    // A captureVideo or captureAudio already asking devices finishes first, so it cannot reopen a
    // device that has just been ended.
    std::lock_guard devices(m_deviceMutex);
    for (auto& input : inputs)
        input->device()->endCapture();
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const
{
    std::lock_guard lock(m_mutex);
    return m_inputs;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const
{
    // Unlike inputs, any number of outputs of one medium may be added.
    return output && !output->m_session && admitsOutput(*output);
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output)
{
    if (!canAddOutput(output))
        throw Exception(Exception::kInvalidArgument, "the capture session cannot add this output");
    std::lock_guard lock(m_mutex);
    output->m_session = this;
    m_outputs.push_back(output);
    rebuildConnectionsLocked();
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureOutput>& output)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find(m_outputs.begin(), m_outputs.end(), output);
        if (found == m_outputs.end())
            return;
        output->m_session = nullptr;
        m_outputs.erase(found);
        // Unlike removeInput, this neither waits for deliveries nor ends any device.
        std::lock_guard outputLock(output->m_mutex);
        output->m_connections.clear();
    }
}

std::vector<std::shared_ptr<CaptureOutput>> CaptureSession::outputs() const
{
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

// First drops connections whose input has left. Then it gives each output one connection per input
// of its medium that lacks one, so existing connections keep their settings such as orientation
// and enabled state. Example: after a microphone is added, a video output keeps its one camera
// connection and gains none.
void CaptureSession::rebuildConnectionsLocked()
{
    for (auto& output : m_outputs) {
        std::lock_guard outputLock(output->m_mutex);
        auto& connections = output->m_connections;
        // A connection lasts as long as its input stays.
        std::erase_if(connections, [&](const std::shared_ptr<CaptureConnection>& connection) {
            return std::find(m_inputs.begin(), m_inputs.end(), connection->input()) == m_inputs.end();
        });
        for (auto& input : m_inputs) {
            if (input->device()->mediaType() != output->mediaType())
                continue;
            const bool connected = std::any_of(connections.begin(), connections.end(),
                [&](const std::shared_ptr<CaptureConnection>& connection) { return connection->input() == input; });
            if (!connected)
                connections.push_back(std::make_shared<CaptureConnection>(input, output->mediaType(), output));
        }
    }
}

std::vector<CaptureSession::Route> CaptureSession::routesLocked(MediaType type) const
{
    std::vector<Route> routes;
    for (auto& output : m_outputs) {
        if (output->mediaType() != type || !output->receivesStreamedFrames())
            continue;
        // connections() takes the output's mutex inside m_mutex, the same order used elsewhere.
        for (auto& connection : output->connections())
            if (connection->isEnabled())
                routes.push_back({ connection, output });
    }
    return routes;
}

void CaptureSession::startRunning()
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return;
    m_running = true;
    // A new flag each run: deliveries queued in an earlier run keep that run's cleared flag and
    // pass, even after a restart.
    m_runningFlag = std::make_shared<std::atomic<bool>>(true);
    // No loop thread is started, so stopRunning later finds nothing to join.
    if (m_manualStepping)
        return;
    {
        std::lock_guard loopLock(m_loopMutex);
        m_stopLoop = false;
    }
    m_loopThread = std::thread([this] { captureLoop(); });
}

void CaptureSession::stopRunning()
{
    std::thread loop;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_running = false;
        // Cleared under m_mutex. A capture that snapshots after this sees m_running false and
        // returns early; deliveries already queued see the flag when they begin.
        m_runningFlag->store(false);
        // Moved out so the join happens without m_mutex; the loop's captures take m_mutex and
        // would otherwise never let the join finish.
        loop = std::move(m_loopThread);
    }
    if (loop.joinable()) {
        {
            std::lock_guard loopLock(m_loopMutex);
            m_stopLoop = true;
        }
        m_loopCondition.notify_all();
        loop.join();
    }
    // Only after the join can no new delivery be queued, so the waits come after it and the
    // devices end last.
    waitForDeliveries(MediaType::Video);
    waitForDeliveries(MediaType::Audio);
    endCapture(inputs());
}

bool CaptureSession::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void CaptureSession::setManualStepping(bool manual)
{
    std::lock_guard lock(m_mutex);
    m_manualStepping = manual;
}

bool CaptureSession::isManualStepping() const
{
    std::lock_guard lock(m_mutex);
    return m_manualStepping;
}

void CaptureSession::waitForDeliveries(MediaType type)
{
    // outputs() returns a copy, so the waits run without m_mutex, and a delegate that stops the
    // session or waits for the main thread does not block on it.
    for (auto& output : outputs())
        if (output->mediaType() == type)
            output->waitForDeliveries();
}

std::optional<MediaTime> CaptureSession::captureVideo(bool* delivered)
{
    std::lock_guard devices(m_deviceMutex);
    std::vector<Route> routes;
    VideoDimensions dimensions;
    std::uint64_t frameNumber;
    MediaTime time;
    // Returned when there are no routes. The clock and frame number are not advanced then, so
    // frame numbers count only frames made.
    MediaTime duration = MediaTime::make(1, 30);
    std::shared_ptr<std::atomic<bool>> running;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || m_configurationDepth > 0)
            return std::nullopt;
        routes = routesLocked(MediaType::Video);
        if (routes.empty())
            return duration;
        // The first route's connection sets the pacing. All routes share one frame number, time
        // and duration; at a steady 1/30 s, frame 3 has time 3/30 s.
        duration = routes.front().connection->framePacingDuration();
        dimensions = *dimensionsForSessionPreset(m_preset);
        frameNumber = m_videoFrameNumber++;
        time = m_videoTime;
        m_videoTime = MediaTime::add(m_videoTime, duration);
        running = m_runningFlag;
    }
    bool any = false;
    for (auto& route : routes) {
        VideoDimensions size = dimensions;
        const VideoOrientation orientation = route.connection->videoOrientation();
        // A portrait connection gets its frame turned, so 1280×720 is asked for as 720×1280.
        if (orientation == VideoOrientation::Portrait || orientation == VideoOrientation::PortraitUpsideDown)
            std::swap(size.width, size.height);
        auto frame = route.connection->input()->device()->captureVideoFrame(size.width, size.height, frameNumber, time);
        // A real camera may have no new picture yet.
        if (!frame)
            continue;
        auto sample = SampleBuffer::createWithImageBuffer(std::move(frame), time, duration);
        // `deliver` is evaluated before `any`, so every route still gets the sample once one
        // delivery has succeeded.
        any = route.output->deliver(sample, route.connection, running) || any;
    }
    if (delivered)
        *delivered = any;
    return duration;
}

std::optional<double> CaptureSession::captureAudio(bool* delivered)
{
    std::lock_guard devices(m_deviceMutex);
    const double sampleRate = AudioSession::sharedInstance().currentHardwareSampleRate();
    // The buffer length in seconds at the hardware rate; at 48000 Hz, 1024 / 48000 ≈ 21.3 ms. The
    // rate is read without m_mutex.
    const double interval = kAudioSamplesPerBuffer / sampleRate;
    std::vector<Route> routes;
    std::int64_t firstSample;
    std::shared_ptr<std::atomic<bool>> running;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || m_configurationDepth > 0)
            return std::nullopt;
        routes = routesLocked(MediaType::Audio);
        if (routes.empty())
            return interval;
        // The audio clock counts samples, not seconds, and every route gets the same first sample.
        firstSample = m_audioSampleTime;
        m_audioSampleTime += kAudioSamplesPerBuffer;
        running = m_runningFlag;
    }
    bool any = false;
    for (auto& route : routes) {
        auto sample = route.connection->input()->device()->captureSound(firstSample, kAudioSamplesPerBuffer, sampleRate);
        if (!sample)
            continue;
        any = route.output->deliver(sample, route.connection, running) || any;
    }
    if (delivered)
        *delivered = any;
    return interval;
}

bool CaptureSession::deliverNextVideoFrame()
{
    bool delivered = false;
    if (!captureVideo(&delivered))
        return false;
    // Waits only when the session was running and not being configured. The wait covers every
    // video output, not only those just fed.
    waitForDeliveries(MediaType::Video);
    return delivered;
}

bool CaptureSession::deliverNextAudioBuffer()
{
    bool delivered = false;
    if (!captureAudio(&delivered))
        return false;
    waitForDeliveries(MediaType::Audio);
    return delivered;
}

void CaptureSession::captureLoop()
{
    using Clock = std::chrono::steady_clock;
    auto toDuration = [](double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    auto nextVideo = Clock::now();
    auto nextAudio = nextVideo;
    for (;;) {
        {
            std::unique_lock lock(m_loopMutex);
            // The predicate makes a stop set before the wait began still end the loop at once.
            // Otherwise it sleeps until the earlier of the two deadlines.
            if (m_loopCondition.wait_until(lock, std::min(nextVideo, nextAudio), [this] { return m_stopLoop; }))
                return;
        }
        const auto now = Clock::now();
        if (now >= nextVideo) {
            auto pacing = captureVideo();
            // When stopped or being configured, the capture gives nothing and is retried after
            // 1/30 s. Each medium keeps its own deadline.
            nextVideo += toDuration(pacing ? pacing->seconds() : 1.0 / 30);
            // A stalled machine skips frames rather than bursting to catch up.
            nextVideo = std::max(nextVideo, now);
        }
        if (now >= nextAudio) {
            auto pacing = captureAudio();
            // Falls back to 1024 / 44100 ≈ 23.2 ms when the capture gives nothing.
            nextAudio += toDuration(pacing ? *pacing : kAudioSamplesPerBuffer / 44100.0);
            nextAudio = std::max(nextAudio, now);
        }
    }
}

}
