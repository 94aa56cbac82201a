/*
 * Keeps the process-wide audio category behind a mutex; only the three known category names are
 * accepted, and a refused name leaves the stored category as it was.
 */
#include "platform/media/AudioSession.hpp"

#include "platform/media/CaptureError.hpp"

namespace plat {

AudioSession& AudioSession::sharedInstance()
{
    // Never destroyed: capture threads may ask for the rate while the process exits.
    static AudioSession* shared = new AudioSession;
    return *shared;
}

std::string AudioSession::category() const
{
    std::lock_guard lock(m_mutex);
    return m_category;
}

bool AudioSession::setCategory(const std::string& category, Error* error)
{
    if (category != kCategorySoloAmbient && category != kCategoryPlayback && category != kCategoryPlayAndRecord) {
        // The error is written only when a pointer is given; false is returned either way.
        if (error)
            *error = Error::withDescription(kCaptureErrorDomain, kCaptureErrorUnknownCategory,
                "The audio session does not know the category " + category + ".");
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_category = category;
    return true;
}

}
