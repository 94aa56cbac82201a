#pragma once

// A movie stored on its side with a display matrix, as a phone films in
// portrait, made by the ffmpeg command line; and how FFmpeg's and
// GStreamer's readers show a movie. Shown as meant, every frame is 90 × 160,
// its top half red and its bottom half blue.

#include "platform/graphics/Image.hpp"
#include "tests/platform/media/MovieFileProbe.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace mediatest {

inline constexpr int kTurnedMovieShownWidth = 90;
inline constexpr int kTurnedMovieShownHeight = 160;

// The turn of the first video track as ffprobe reports it (-90 for a phone's
// portrait movie); nothing without a display matrix.
inline std::optional<int> ffprobeRotation(const std::filesystem::path& movie)
{
    int rotation = 0;
    const auto output = commandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries stream_side_data=rotation -of csv=p=0 '" + movie.string() + "'");
    if (std::sscanf(output.c_str(), " %d", &rotation) == 1)
        return rotation;
    return std::nullopt;
}

// GStreamer's image-orientation tag for the movie ("rotate-90"); empty without one.
inline std::string gstreamerOrientation(const std::filesystem::path& movie)
{
    const auto output = commandOutput("gst-discoverer-1.0 -v '" + movie.string() + "'");
    const std::string label = "image orientation: ";
    const auto at = output.find(label);
    if (at == std::string::npos)
        return {};
    const auto start = at + label.size();
    return output.substr(start, output.find_first_of("\r\n", start) - start);
}

// Whether the tools that make these movies and read them back are installed.
inline bool turnedMovieToolsInstalled()
{
    return commandExists("ffmpeg") && commandExists("ffprobe") && commandExists("gst-discoverer-1.0") && commandExists("gst-launch-1.0");
}

// A movie of `seconds` whose frames are stored turned so that the display
// matrix of `rotation` (as ffprobe reports it: -90, 90 or 180) shows them
// upright. False when ffmpeg could not make it.
inline bool makeTurnedMovie(const std::filesystem::path& path, int rotation, double seconds = 2)
{
    // The upright picture, turned back the other way to be stored.
    const std::string storing = rotation == -90 ? "transpose=cclock" : rotation == 90 ? "transpose=clock"
                                                                                      : "hflip,vflip";
    const auto plain = path.string() + ".plain.mov";
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i \"color=red:size=" + std::to_string(kTurnedMovieShownWidth) + "x"
        + std::to_string(kTurnedMovieShownHeight / 2) + ":rate=30,pad=" + std::to_string(kTurnedMovieShownWidth) + ":"
        + std::to_string(kTurnedMovieShownHeight) + ":0:0:blue," + storing + ",format=yuv420p\" -t " + std::to_string(seconds)
        + " -c:v libx264 -preset veryfast -g 15 -f mov '" + plain + "'";
    if (std::system(make.c_str()) != 0)
        return false;
    // The matrix is set on a copy of the stream: FFmpeg 5 takes it from the
    // "rotate" tag (counter-clockwise degrees), later ones from -display_rotation.
    auto degrees = [](int angle) { return (angle % 360 + 360) % 360; };
    const std::string tag = std::to_string(degrees(rotation));
    const std::string copy = " -c copy -f mov '" + path.string() + "'";
    bool made = std::system(("ffmpeg -nostdin -v error -y -i '" + plain + "' -metadata:s:v:0 rotate=" + tag + copy).c_str()) == 0;
    auto turnedRight = [&] {
        const auto reported = ffprobeRotation(path);
        return reported && degrees(*reported) == degrees(rotation);
    };
    if (!made || !turnedRight())
        made = std::system(("ffmpeg -nostdin -v error -y -display_rotation:v:0 " + std::to_string(rotation) + " -i '" + plain + "'" + copy).c_str()) == 0;
    std::filesystem::remove(plain);
    return made && turnedRight();
}

// The first frame as FFmpeg's command line shows it (turned as the matrix
// says), or as GStreamer shows it with its automatic video flip.
inline std::optional<plat::Image> firstFrameShownByFFmpeg(const std::filesystem::path& movie)
{
    const auto png = movie.string() + ".ffmpeg.png";
    if (std::system(("ffmpeg -nostdin -v error -y -i '" + movie.string() + "' -frames:v 1 '" + png + "'").c_str()) != 0)
        return std::nullopt;
    return plat::Image::fromFile(png);
}

inline std::optional<plat::Image> firstFrameShownByGStreamer(const std::filesystem::path& movie)
{
    const auto png = movie.string() + ".gstreamer.png";
    const std::string command = "gst-launch-1.0 -q filesrc location='" + movie.string()
        + "' ! decodebin ! videoflip video-direction=auto ! videoconvert ! pngenc snapshot=true ! filesink location='" + png + "'";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    return plat::Image::fromFile(png);
}

// Red (as an encoded frame gives it) at the top and blue at the bottom of
// the middle column, in a picture of the shown shape.
inline bool redAboveBlue(const plat::Image& picture)
{
    const auto top = picture.pixelAt(picture.pixelWidth() / 2, picture.pixelHeight() / 5);
    const auto bottom = picture.pixelAt(picture.pixelWidth() / 2, picture.pixelHeight() * 4 / 5);
    return top.red > 200 && top.blue < 60 && bottom.blue > 200 && bottom.red < 60;
}

}
