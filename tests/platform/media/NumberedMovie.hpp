#pragma once

// A movie made by the ffmpeg command line as another camera or editor makes
// one (H.264 with B-frames, key frames only where asked, AAC sound), whose
// frames can be told apart after a lossy encoding: each carries its number
// in a band of 16 black or white blocks along its top (bit i in block i),
// and its sound is a rising tone, so any stretch of it fits one place only.

#include "tests/platform/media/MovieFileProbe.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mediatest {

inline constexpr int kNumberedMovieWidth = 320;
inline constexpr int kNumberedMovieHeight = 180;
inline constexpr int kNumberedMovieRate = 30;
inline constexpr int kNumberedMovieSampleRate = 44100;

// The tone's value at `seconds`.
inline double risingTone(double seconds)
{
    return 0.5 * std::sin(2 * M_PI * (200 * seconds + 40 * seconds * seconds));
}

// `keyFrames` as ffmpeg's -force_key_frames takes them ("0,5").
inline bool makeNumberedMovie(const std::filesystem::path& path, double seconds, const std::string& keyFrames)
{
    const std::string band = "lt(Y/H,0.09)";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=size=" + std::to_string(kNumberedMovieWidth) + "x"
        + std::to_string(kNumberedMovieHeight) + ":rate=" + std::to_string(kNumberedMovieRate)
        + ",format=yuv420p,geq=lum='if(" + band + ",if(mod(floor(N/pow(2,floor(X*16/W))),2),235,16),lum(X,Y))':cb='if(" + band
        + ",128,cb(X,Y))':cr='if(" + band + ",128,cr(X,Y))'\" -f lavfi -i \"aevalsrc=0.5*sin(2*PI*(200*t+40*t*t)):s="
        + std::to_string(kNumberedMovieSampleRate) + "\" -t " + std::to_string(seconds)
        + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 1000 -sc_threshold 0 -force_key_frames " + keyFrames
        + " -c:a aac -f mov '" + path.string() + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

// The number a frame carries, from the brightness (0 to 255) of its pixels.
inline int frameNumber(int width, int height, const std::function<int(int x, int y)>& brightness)
{
    int number = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (brightness((2 * bit + 1) * width / 32, height / 40) > 128)
            number |= 1 << bit;
    return number;
}

// Lengths in seconds as GStreamer's reader and FFmpeg's report them; -1 when
// a reader says none.
struct ReportedLengths {
    double gstreamer { -1 };
    double ffmpeg { -1 };
    double ffmpegVideo { -1 };
    double ffmpegAudio { -1 };
};

inline ReportedLengths reportedLengths(const std::filesystem::path& movie)
{
    return { gstreamerSeconds(movie).value_or(-1), ffprobeSeconds(movie).value_or(-1), ffprobeSeconds(movie, "v").value_or(-1),
        ffprobeSeconds(movie, "a").value_or(-1) };
}

// The first sound track decoded to mono floats, as a player hears it (the
// encoder's priming left out, as the movie's edit says).
inline std::vector<float> decodeFirstSoundChannel(const std::filesystem::path& path)
{
    std::vector<float> samples;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return samples;
    avformat_find_stream_info(context, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index >= 0) {
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, context->streams[index]->codecpar);
        decoder->pkt_timebase = context->streams[index]->time_base;
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                // Planar floats, as FFmpeg's AAC decoder gives them: the first channel.
                const auto* plane = reinterpret_cast<const float*>(frame->extended_data[0]);
                samples.insert(samples.end(), plane, plane + frame->nb_samples);
            }
        };
        while (av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
                drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&context);
    return samples;
}

}
