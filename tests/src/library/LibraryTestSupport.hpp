#pragma once

#include "platform/core/DateFormatter.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/TimeZone.hpp"
#include "platform/media/MetadataItem.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/VideoViewController.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace librarytest {

// Local times in one zone, so stamps read the same on every machine.
class FixedTimeZone {
public:
    FixedTimeZone() { plat::TimeZone::setDefaultTimeZone(plat::TimeZone::named("Europe/Paris")); }
    ~FixedTimeZone() { plat::TimeZone::setDefaultTimeZone(nullptr); }
};

// The moment whose local time in the fixed zone is `text` ("yyyy-MM-dd HH:mm:ss").
inline plat::Date localDate(const std::string& text)
{
    plat::DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    return *formatter.dateFromString(text);
}

// A two-second clip of the camera's test pattern, 320 × 180, as the
// recording road writes it; `description` becomes its "description" item.
inline std::filesystem::path writeClip(const std::string& name, std::optional<std::string> description = std::nullopt)
{
    mediatest::TestMovie movie;
    movie.frames = 48;
    movie.audioBuffers = 0;
    if (description)
        movie.metadata.push_back({ plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, *description });
    auto path = plat::documentsDirectory() / name;
    EXPECT_TRUE(mediatest::writeTestMovie(path, movie)) << path;
    return path;
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lets presentations, pushes and animations under way finish on the virtual clock.
inline void settle(lctest::VirtualClock& clock, double seconds = 2)
{
    for (double passed = 0; passed < seconds; passed += 0.05) {
        clock.advance(0.05);
        plat::RunLoop::main().runOnce();
    }
}

// Until the stills asked for so far (the review screen's, the filter
// editor's), decoded off the main loop, are shown.
inline void waitForStills()
{
    VideoViewController::stillQueue().sync([] {});
    plat::RunLoop::main().runOnce();
}

// Until the posters the library asked for so far, made off the main loop,
// are handed to its tiles.
inline void waitForPosters()
{
    ThumbNailViewController::posterQueue().sync([] {});
    plat::RunLoop::main().runOnce();
}

}
