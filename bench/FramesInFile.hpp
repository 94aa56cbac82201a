#pragma once

// The video frames a movie file holds, as ffprobe counts its packets; -1
// when it cannot tell.

#include <cstdio>
#include <filesystem>
#include <string>

namespace bench {

inline long framesInFile(const std::filesystem::path& movie)
{
    const std::string count = "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
                              "-of csv=p=0 '"
        + movie.string() + "'";
    long frames = -1;
    if (FILE* probe = popen(count.c_str(), "r")) {
        if (std::fscanf(probe, "%ld", &frames) != 1)
            frames = -1;
        pclose(probe);
    }
    return frames;
}

}
