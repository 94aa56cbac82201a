#include "platform/media/FFmpegLibraries.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace plat::ffmpeg {

namespace {

// Opens `library` (its name with the major version the headers were made
// for) once and fills `table` from it. A library or function that is
// missing ends the program with one line: callers cannot go on without it.
template<typename Table, typename Fill>
Table loadLibrary(const std::string& library, Fill fill, const char* owner = "FFmpeg's ")
{
    // Never closed: its codecs, formats and threads serve the whole process.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string failure;
    Table table {};
    if (!handle) {
        const char* reason = dlerror();
        failure = reason ? reason : "not found";
    } else {
        fill(handle, table, failure);
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "lenscrest: %s%s cannot be loaded: %s\n", owner, library.c_str(), failure.c_str());
        // Other threads may be running: no destructors or exit handlers.
        std::_Exit(1);
    }
    return table;
}

template<typename Function>
void bindFFmpegFunction(void* handle, Function& function, const char* name, std::string& failure)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function && failure.empty())
        failure = std::string("it has no ") + name;
}

std::string libraryName(const char* stem, int majorVersion)
{
    return std::string(stem) + ".so." + std::to_string(majorVersion);
}

#define LENSCREST_FFMPEG_BIND(name) bindFFmpegFunction(handle, table.name, #name, failure);

}

// Each library is loaded after those it needs, so their tables are ready
// before its own constructors run.
const AvUtil& avutil()
{
    static const AvUtil table = loadLibrary<AvUtil>(libraryName("libavutil", LIBAVUTIL_VERSION_MAJOR),
        [](void* handle, AvUtil& table, std::string& failure) { LENSCREST_AVUTIL_FUNCTIONS(LENSCREST_FFMPEG_BIND) });
    return table;
}

const AvCodec& avcodec()
{
    avutil();
    static const AvCodec table = loadLibrary<AvCodec>(libraryName("libavcodec", LIBAVCODEC_VERSION_MAJOR),
        [](void* handle, AvCodec& table, std::string& failure) { LENSCREST_AVCODEC_FUNCTIONS(LENSCREST_FFMPEG_BIND) });
    return table;
}

const AvFormat& avformat()
{
    avcodec();
    static const AvFormat table = loadLibrary<AvFormat>(libraryName("libavformat", LIBAVFORMAT_VERSION_MAJOR),
        [](void* handle, AvFormat& table, std::string& failure) { LENSCREST_AVFORMAT_FUNCTIONS(LENSCREST_FFMPEG_BIND) });
    return table;
}

const SwScale& swscale()
{
    avutil();
    static const SwScale table = loadLibrary<SwScale>(libraryName("libswscale", LIBSWSCALE_VERSION_MAJOR),
        [](void* handle, SwScale& table, std::string& failure) { LENSCREST_SWSCALE_FUNCTIONS(LENSCREST_FFMPEG_BIND) });
    return table;
}

const SwResample& swresample()
{
    avutil();
    static const SwResample table = loadLibrary<SwResample>(libraryName("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
        [](void* handle, SwResample& table, std::string& failure) { LENSCREST_SWRESAMPLE_FUNCTIONS(LENSCREST_FFMPEG_BIND) });
    return table;
}

const LibYuv& libyuv()
{
    static const LibYuv table = loadLibrary<LibYuv>(
        "libyuv.so.0", [](void* handle, LibYuv& table, std::string& failure) { LENSCREST_LIBYUV_FUNCTIONS(LENSCREST_FFMPEG_BIND) },
        "");
    return table;
}

#undef LENSCREST_FFMPEG_BIND

void loadWritingLibraries()
{
    avformat();
    swscale();
    swresample();
    libyuv();
}

}
