#pragma once

// Movies that say more than they hold, made with the ffmpeg command and by
// patching their headers.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mediatest {

// Multiplies the durations the header states (the movie's, and each
// track's and media's) by `factor`, leaving the samples as they are.
inline bool stateLongerThanHeld(const std::filesystem::path& path, std::uint32_t factor)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto read32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    auto write32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
    };
    int patched = 0;
    auto walk = [&](auto& self, std::size_t from, std::size_t to) -> void {
        while (from + 8 <= to) {
            const std::uint32_t size = read32(from);
            const std::string type(bytes.begin() + std::ptrdiff_t(from + 4), bytes.begin() + std::ptrdiff_t(from + 8));
            if (size < 8 || from + size > to)
                return;
            if (type == "moov" || type == "trak" || type == "mdia")
                self(self, from + 8, from + size);
            // Version 0 boxes: the duration after the times, the timescale
            // or the track number and a reserved word.
            if ((type == "mvhd" || type == "mdhd" || type == "tkhd") && bytes[from + 8] == 0) {
                const std::size_t at = from + 8 + 4 + 8 + (type == "tkhd" ? 8 : 4);
                write32(at, read32(at) * factor);
                ++patched;
            }
            from += size;
        }
    };
    walk(walk, 0, bytes.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return patched >= 3 && bool(out);
}

// `source` with its header first, as a streaming copy is, then cut after
// `fraction` of its bytes: the header lists samples the file lacks.
inline bool cutShort(const std::filesystem::path& source, const std::filesystem::path& target, double fraction)
{
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + source.string() + "' -c copy -movflags +faststart -f mov '" + target.string() + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    std::error_code error;
    std::filesystem::resize_file(target, std::uintmax_t(double(std::filesystem::file_size(target)) * fraction), error);
    return !error;
}

// Runs an ffmpeg command line (its arguments after "ffmpeg") writing `target`.
inline bool ffmpegMakes(const std::string& arguments, const std::filesystem::path& target)
{
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " -f mov '" + target.string() + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(target);
}

}
