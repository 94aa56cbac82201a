#pragma once

#include "platform/core/Error.hpp"

#include <mutex>
#include <string>

namespace plat {

// The process's audio session: what the sound hardware runs at and what the
// application means to do with sound. The stand-in hardware runs at 44100 Hz.
class AudioSession {
public:
    static constexpr const char* kCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
    static constexpr const char* kCategoryPlayback = "AVAudioSessionCategoryPlayback";
    static constexpr const char* kCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

    static AudioSession& sharedInstance();

    double currentHardwareSampleRate() const { return 44100; }

    std::string category() const;
    // A category this session does not know is refused with an error.
    bool setCategory(const std::string& category, Error* error = nullptr);

private:
    AudioSession() = default;

    mutable std::mutex m_mutex;
    std::string m_category { kCategorySoloAmbient };
};

}
