/*
 * Holds one session link's settings behind a mutex, while what is supported is asked of the
 * device's capabilities each time. The orientation and frame-duration setters check support first
 * and throw without changing anything. framePacingDuration turns the stored minimum into the
 * interval the camera keeps.
 */
#include "platform/media/CaptureConnection.hpp"

#include "platform/core/Exception.hpp"

namespace plat {

CaptureConnection::CaptureConnection(
    std::shared_ptr<CaptureDeviceInput> input, MediaType mediaType, std::weak_ptr<CaptureOutput> output)
    : m_input(std::move(input))
    , m_mediaType(mediaType)
    , m_output(std::move(output))
{
}

std::vector<CaptureInputPort> CaptureConnection::inputPorts() const
{
    // Ports of other media are left out, so the list may be empty.
    std::vector<CaptureInputPort> matching;
    for (auto& port : m_input->ports())
        if (port.mediaType == m_mediaType)
            matching.push_back(port);
    return matching;
}

bool CaptureConnection::isEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void CaptureConnection::setEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
}

bool CaptureConnection::isVideoOrientationSupported() const
{
    // Both the medium and the device count: an audio connection is never supported, even on a
    // camera that could rotate its frames.
    return m_mediaType == MediaType::Video && m_input->device()->capabilities().videoOrientation;
}

VideoOrientation CaptureConnection::videoOrientation() const
{
    std::lock_guard lock(m_mutex);
    return m_videoOrientation;
}

void CaptureConnection::setVideoOrientation(VideoOrientation orientation)
{
    // Checked before the lock, since support depends only on constant members and the device's own
    // locked capabilities.
    if (!isVideoOrientationSupported())
        throw Exception(Exception::kInvalidArgument, "video orientation is not supported by this connection");
    std::lock_guard lock(m_mutex);
    m_videoOrientation = orientation;
}

bool CaptureConnection::supportsFrameDurations() const
{
    return m_mediaType == MediaType::Video && m_input->device()->capabilities().videoFrameDurations;
}

bool CaptureConnection::isVideoMinFrameDurationSupported() const
{
    return supportsFrameDurations();
}

bool CaptureConnection::isVideoMaxFrameDurationSupported() const
{
    return supportsFrameDurations();
}

MediaTime CaptureConnection::videoMinFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_minFrameDuration;
}

void CaptureConnection::setVideoMinFrameDuration(MediaTime duration)
{
    if (!supportsFrameDurations())
        throw Exception(Exception::kInvalidArgument, "video minimum frame duration is not supported by this connection");
    std::lock_guard lock(m_mutex);
    m_minFrameDuration = duration;
}

MediaTime CaptureConnection::videoMaxFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_maxFrameDuration;
}

// Stored as given; framePacingDuration reads only the minimum.
void CaptureConnection::setVideoMaxFrameDuration(MediaTime duration)
{
    if (!supportsFrameDurations())
        throw Exception(Exception::kInvalidArgument, "video maximum frame duration is not supported by this connection");
    std::lock_guard lock(m_mutex);
    m_maxFrameDuration = duration;
}

// A minimum of 1/60 s paces frames at 1/60 s; an invalid, zero or negative minimum falls back to
// 1/30 s.
MediaTime CaptureConnection::framePacingDuration() const
{
    std::lock_guard lock(m_mutex);
    // A duration that is not a positive number cannot pace anything.
    if (m_minFrameDuration.isNumeric() && m_minFrameDuration.value > 0)
        return m_minFrameDuration;
    return MediaTime::make(1, 30);
}

}
