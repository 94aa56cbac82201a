/*
 * Models the machine's capture devices: by default two synthetic cameras and a microphone, kept in
 * a process-wide list that setDevices may replace. Each device keeps its own settings behind a
 * per-device mutex. lockForConfiguration must succeed before the mode, point and torch setters,
 * which throw on a missing lock or an unsupported value. Flags can make locking fail or mark a
 * device as failing to open. Frames are painted on request into per-size pools from the test
 * pattern, a flat colour or a caller's painter. Sound is a synthesised sine tone, and runtime
 * errors reach one shared handler on the main queue.
 */
#include "platform/media/CaptureDevice.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/media/CaptureError.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat {

namespace {

std::mutex g_devicesMutex;

std::vector<std::shared_ptr<CaptureDevice>>& machineDevices()
{
    // Built from syntheticDevices on first use and never freed; callers go through g_devicesMutex.
    static auto* devices = new std::vector<std::shared_ptr<CaptureDevice>>(CaptureDevice::syntheticDevices());
    return *devices;
}

std::mutex g_handlerMutex;
// One handler for every device, read and written only under g_handlerMutex.
CaptureDevice::RuntimeErrorHandler g_runtimeErrorHandler;

template<typename Mode>
bool contains(const std::vector<Mode>& modes, Mode mode)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

}

// The back camera comes first, so defaultDeviceWithMediaType(Video) returns it until setDevices
// changes the list.
std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::syntheticDevices()
{
    return {
        createCamera(CaptureDevicePosition::Back, "Back Camera"),
        createCamera(CaptureDevicePosition::Front, "Front Camera"),
        createMicrophone("Microphone"),
    };
}

void CaptureDevice::setRuntimeErrorHandler(RuntimeErrorHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_runtimeErrorHandler = std::move(handler);
}

void CaptureDevice::reportRuntimeError(const std::shared_ptr<CaptureDevice>& device, const Error& error)
{
    // The handler is copied under its mutex and called after the mutex is released, so a handler
    // that calls setRuntimeErrorHandler does not deadlock. With no handler set, the error is
    // logged.
    dispatchAsyncMain([device, error] {
        RuntimeErrorHandler handler;
        {
            std::lock_guard lock(g_handlerMutex);
            handler = g_runtimeErrorHandler;
        }
        if (handler)
            handler(device, error);
        else
            log(error.localizedDescription());
    });
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices()
{
    std::lock_guard lock(g_devicesMutex);
    // Returns a copy, so callers iterate without holding the mutex while setDevices may replace
    // the list.
    return machineDevices();
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devicesWithMediaType(MediaType type)
{
    std::vector<std::shared_ptr<CaptureDevice>> matching;
    for (auto& device : devices())
        if (device->hasMediaType(type))
            matching.push_back(device);
    return matching;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDeviceWithMediaType(MediaType type)
{
    auto matching = devicesWithMediaType(type);
    // The first match in list order; null when no device has the medium.
    return matching.empty() ? nullptr : matching.front();
}

void CaptureDevice::setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices)
{
    std::lock_guard lock(g_devicesMutex);
    machineDevices() = std::move(devices);
}

std::shared_ptr<CaptureDevice> CaptureDevice::createCamera(CaptureDevicePosition position, std::string name)
{
    // Both cameras get the same exposure, white balance, orientation and frame-duration support;
    // they differ only in focus and torch.
    auto device = std::make_shared<CaptureDevice>(MediaType::Video, position,
        position == CaptureDevicePosition::Front ? "camera.front" : "camera.back", std::move(name));
    Capabilities capabilities;
    capabilities.exposurePointOfInterest = true;
    capabilities.exposureModes = { ExposureMode::Locked, ExposureMode::AutoExpose, ExposureMode::ContinuousAutoExposure };
    capabilities.whiteBalanceModes = { WhiteBalanceMode::Locked, WhiteBalanceMode::AutoWhiteBalance,
        WhiteBalanceMode::ContinuousAutoWhiteBalance };
    capabilities.videoOrientation = true;
    capabilities.videoFrameDurations = true;
    if (position == CaptureDevicePosition::Front) {
        // A fixed-focus lens and no lamp.
        capabilities.focusModes = { FocusMode::Locked };
        // Locked is the only focus mode the front camera lists, so its current mode is made to
        // match.
        device->m_focusMode = FocusMode::Locked;
    } else {
        capabilities.focusPointOfInterest = true;
        capabilities.focusModes = { FocusMode::Locked, FocusMode::AutoFocus, FocusMode::ContinuousAutoFocus };
        capabilities.torch = true;
    }
    device->m_capabilities = capabilities;
    return device;
}

std::shared_ptr<CaptureDevice> CaptureDevice::createMicrophone(std::string name)
{
    return std::make_shared<CaptureDevice>(
        MediaType::Audio, CaptureDevicePosition::Unspecified, "microphone", std::move(name));
}

CaptureDevice::CaptureDevice(MediaType type, CaptureDevicePosition position, std::string uniqueID, std::string name)
    : m_mediaType(type)
    , m_position(position)
    , m_uniqueID(std::move(uniqueID))
    , m_name(std::move(name))
{
}

// Locks nest: each success adds one to the count and needs its own unlockForConfiguration. When
// set to fail, it reports another client holding the device and leaves the count untouched.
bool CaptureDevice::lockForConfiguration(Error* error)
{
    std::lock_guard lock(m_mutex);
    if (m_failsToLock) {
        if (error)
            *error = Error::withDescription(kCaptureErrorDomain, kCaptureErrorDeviceLockedByAnotherClient,
                "The device " + m_name + " is locked by another client.");
        return false;
    }
    ++m_lockCount;
    return true;
}

void CaptureDevice::unlockForConfiguration()
{
    std::lock_guard lock(m_mutex);
    // Extra unlocks are ignored, so the count never goes below zero.
    if (m_lockCount > 0)
        --m_lockCount;
}

bool CaptureDevice::isLockedForConfiguration() const
{
    std::lock_guard lock(m_mutex);
    return m_lockCount > 0;
}

// Expects m_mutex to be held already, as every caller takes it first. Each caller checks the lock
// before support, so an unlocked call raises this generic exception even for an unsupported value.
void CaptureDevice::requireLock(const char* what) const
{
    if (m_lockCount <= 0)
        throw Exception("NSGenericException",
            format("%s of %s set without lockForConfiguration", what, m_name.c_str()));
}

// Runs in order: lock check, support check, then apply, all while m_mutex is held. The stored mode
// changes only when apply returns true, so a refusal leaves the old mode reported without any
// exception.
template<typename Mode, typename Apply>
void CaptureDevice::setSupportedMode(
    const char* what, const std::vector<Mode>& supported, Mode& setting, Mode mode, Apply apply)
{
    std::lock_guard lock(m_mutex);
    requireLock(what);
    if (!contains(supported, mode))
        throw Exception(Exception::kInvalidArgument, format("%s %d is not supported", what, static_cast<int>(mode)));
    if (apply(mode))
        setting = mode;
}

bool CaptureDevice::isFocusPointOfInterestSupported() const
{
    std::lock_guard lock(m_mutex);
    return m_capabilities.focusPointOfInterest;
}

bool CaptureDevice::isFocusModeSupported(FocusMode mode) const
{
    std::lock_guard lock(m_mutex);
    return contains(m_capabilities.focusModes, mode);
}

FocusMode CaptureDevice::focusMode() const
{
    std::lock_guard lock(m_mutex);
    return m_focusMode;
}

void CaptureDevice::setFocusMode(FocusMode mode)
{
    setSupportedMode("focus mode", m_capabilities.focusModes, m_focusMode, mode,
        [this](FocusMode wanted) { return applyFocusMode(wanted); });
}

Point CaptureDevice::focusPointOfInterest() const
{
    std::lock_guard lock(m_mutex);
    return m_focusPoint;
}

void CaptureDevice::setFocusPointOfInterest(Point point)
{
    std::lock_guard lock(m_mutex);
    requireLock("focus point of interest");
    if (!m_capabilities.focusPointOfInterest)
        throw Exception(Exception::kInvalidArgument, "focus point of interest is not supported");
    m_focusPoint = point;
}

bool CaptureDevice::isExposurePointOfInterestSupported() const
{
    std::lock_guard lock(m_mutex);
    return m_capabilities.exposurePointOfInterest;
}

bool CaptureDevice::isExposureModeSupported(ExposureMode mode) const
{
    std::lock_guard lock(m_mutex);
    return contains(m_capabilities.exposureModes, mode);
}

ExposureMode CaptureDevice::exposureMode() const
{
    std::lock_guard lock(m_mutex);
    return m_exposureMode;
}

void CaptureDevice::setExposureMode(ExposureMode mode)
{
    setSupportedMode("exposure mode", m_capabilities.exposureModes, m_exposureMode, mode,
        [this](ExposureMode wanted) { return applyExposureMode(wanted); });
}

Point CaptureDevice::exposurePointOfInterest() const
{
    std::lock_guard lock(m_mutex);
    return m_exposurePoint;
}

void CaptureDevice::setExposurePointOfInterest(Point point)
{
    std::lock_guard lock(m_mutex);
    requireLock("exposure point of interest");
    if (!m_capabilities.exposurePointOfInterest)
        throw Exception(Exception::kInvalidArgument, "exposure point of interest is not supported");
    m_exposurePoint = point;
}

bool CaptureDevice::isWhiteBalanceModeSupported(WhiteBalanceMode mode) const
{
    std::lock_guard lock(m_mutex);
    return contains(m_capabilities.whiteBalanceModes, mode);
}

WhiteBalanceMode CaptureDevice::whiteBalanceMode() const
{
    std::lock_guard lock(m_mutex);
    return m_whiteBalanceMode;
}

void CaptureDevice::setWhiteBalanceMode(WhiteBalanceMode mode)
{
    setSupportedMode("white balance mode", m_capabilities.whiteBalanceModes, m_whiteBalanceMode, mode,
        [this](WhiteBalanceMode wanted) { return applyWhiteBalanceMode(wanted); });
}

bool CaptureDevice::hasTorch() const
{
    std::lock_guard lock(m_mutex);
    return m_capabilities.torch;
}

bool CaptureDevice::isTorchModeSupported(TorchMode mode) const
{
    std::lock_guard lock(m_mutex);
    return m_capabilities.torch || mode == TorchMode::Off;
}

TorchMode CaptureDevice::torchMode() const
{
    std::lock_guard lock(m_mutex);
    return m_torchMode;
}

void CaptureDevice::setTorchMode(TorchMode mode)
{
    std::lock_guard lock(m_mutex);
    requireLock("torch mode");
    // Off is accepted even without a torch, matching isTorchModeSupported.
    if (!m_capabilities.torch && mode != TorchMode::Off)
        throw Exception(Exception::kInvalidArgument, "the device has no torch");
    m_torchMode = mode;
}

CaptureDevice::Capabilities CaptureDevice::capabilities() const
{
    std::lock_guard lock(m_mutex);
    return m_capabilities;
}

// The current modes, points and torch mode are left as they are, even if the new capabilities no
// longer list them.
void CaptureDevice::setCapabilities(const Capabilities& capabilities)
{
    std::lock_guard lock(m_mutex);
    m_capabilities = capabilities;
}

void CaptureDevice::setFailsToLockForConfiguration(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_failsToLock = fails;
}

void CaptureDevice::setFailsToOpen(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_failsToOpen = fails;
}

bool CaptureDevice::failsToOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_failsToOpen;
}

// Each of the three show calls replaces the picture source; in captureFrame a painter wins, then a
// flat colour, then the test pattern.
void CaptureDevice::showTestPattern()
{
    std::lock_guard lock(m_mutex);
    m_showsFlatColour = false;
    m_picturePainter = nullptr;
}

void CaptureDevice::showFlatColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    std::lock_guard lock(m_mutex);
    m_showsFlatColour = true;
    m_picturePainter = nullptr;
    m_flatColour[0] = red;
    m_flatColour[1] = green;
    m_flatColour[2] = blue;
}

void CaptureDevice::showPicture(PicturePainter painter)
{
    std::lock_guard lock(m_mutex);
    m_showsFlatColour = false;
    m_picturePainter = std::move(painter);
}

double CaptureDevice::toneFrequency() const
{
    std::lock_guard lock(m_mutex);
    return m_toneFrequency;
}

void CaptureDevice::setToneFrequency(double hertz)
{
    std::lock_guard lock(m_mutex);
    m_toneFrequency = hertz;
}

std::shared_ptr<PixelBuffer> CaptureDevice::captureFrame(int width, int height, std::uint64_t frameNumber) const
{
    // The source is copied under m_mutex, and the block ends before framePool, which takes m_mutex
    // again. The painting then runs with no lock held.
    bool flat;
    std::uint8_t colour[3];
    PicturePainter painter;
    {
        std::lock_guard lock(m_mutex);
        flat = m_showsFlatColour;
        painter = m_picturePainter;
        std::copy(std::begin(m_flatColour), std::end(m_flatColour), colour);
    }
    auto buffer = framePool(width, height).createPixelBuffer();
    // The buffer is locked only while it is written and is unlocked before it is returned.
    buffer->lockBaseAddress();
    if (painter) {
        // A painter sees a clean frame, as it would a new one.
        std::fill_n(buffer->baseAddress(), buffer->dataSize(), std::uint8_t(0));
        painter(*buffer, frameNumber);
    } else if (flat)
        CameraTestPattern::fill(*buffer, colour[0], colour[1], colour[2]);
    else
        CameraTestPattern::render(*buffer, frameNumber);
    buffer->unlockBaseAddress();
    return buffer;
}

PixelBufferPool& CaptureDevice::framePool(int width, int height) const
{
    std::lock_guard lock(m_mutex);
    // One pool per size, made on first request; the pool sits behind a unique_ptr, so the returned
    // reference does not depend on where the map keeps its entry.
    auto& pool = m_framePools[{ width, height }];
    if (!pool)
        pool = std::make_unique<PixelBufferPool>(width, height);
    return *pool;
}

std::shared_ptr<PixelBuffer> CaptureDevice::captureVideoFrame(
    int width, int height, std::uint64_t frameNumber, MediaTime)
{
    // The presentation time plays no part; the picture depends only on the frame number.
    return captureFrame(width, height, frameNumber);
}

std::shared_ptr<PixelBuffer> CaptureDevice::captureStill(int width, int height, std::uint64_t stillNumber)
{
    // A still is drawn exactly like a video frame, with the still number as the value the strip
    // encodes.
    return captureFrame(width, height, stillNumber);
}

std::shared_ptr<SampleBuffer> CaptureDevice::captureSound(std::int64_t firstSample, int count, double sampleRate)
{
    return synthesizeSound(firstSample, count, sampleRate);
}

std::shared_ptr<SampleBuffer> CaptureDevice::synthesizeSound(std::int64_t firstSample, int count, double sampleRate) const
{
    const double frequency = toneFrequency();
    // A quarter of full scale: a clear tone that never clips.
    const double amplitude = 0.25 * 32767;
    Data bytes(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        // The phase comes from the absolute sample index, so consecutive buffers join without a
        // jump. At 441 Hz and 44100 Hz the tone repeats every 100 samples; sample 25 is a quarter
        // turn, sin 1, so 8191.75 rounds to 8192.
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(firstSample + i) / sampleRate;
        const auto sample = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
        const auto bits = static_cast<std::uint16_t>(sample);
        // Samples are little-endian 16-bit values, low byte first.
        bytes[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>(bits & 0xff);
        bytes[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
    // The timescale is the rate in whole hertz, so the buffer starts firstSample samples in: first
    // sample 4410 at 44100 Hz is 0.1 s.
    const auto timescale = static_cast<std::int32_t>(sampleRate);
    return SampleBuffer::createWithAudio(
        AudioFormat::linearPCM16(sampleRate, 1), std::move(bytes), count, MediaTime::make(firstSample, timescale));
}

}
