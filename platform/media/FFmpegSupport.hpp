#pragma once

// Internal to the media library: ownership and error helpers for FFmpeg.

#include "platform/core/Error.hpp"
#include "platform/graphics/AffineTransform.hpp"
#include "platform/media/FFmpegLibraries.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/MediaTime.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <mutex>
#include <string>

namespace plat::ffmpeg {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { ffmpeg::avutil().av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { ffmpeg::avcodec().av_packet_free(&packet); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { ffmpeg::avcodec().avcodec_free_context(&context); }
};
struct ScaleContextDeleter {
    void operator()(SwsContext* context) const { ffmpeg::swscale().sws_freeContext(context); }
};
struct ResampleContextDeleter {
    void operator()(SwrContext* context) const { ffmpeg::swresample().swr_free(&context); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { ffmpeg::avutil().av_audio_fifo_free(fifo); }
};
struct InputContextDeleter {
    void operator()(AVFormatContext* context) const { ffmpeg::avformat().avformat_close_input(&context); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using ScaleContextPtr = std::unique_ptr<SwsContext, ScaleContextDeleter>;
using ResampleContextPtr = std::unique_ptr<SwrContext, ResampleContextDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;

// Once per process: FFmpeg reports only errors to the log.
void initialize();

// Opens a QuickTime-family movie for reading with its streams probed; nothing, with `error`
// set, when the file is missing, unreadable or not a movie.
InputContextPtr openInput(const std::string& path, Error* error);

FramePtr makeFrame();
PacketPtr makePacket();

// FFmpeg's words for an error code.
std::string errorText(int averror);
// A media error whose cause is the FFmpeg (or system) error `averror`;
// running out of disk space becomes the disk-full error.
Error mediaErrorFromFFmpeg(MediaErrorCode code, const std::string& what, int averror);

// A time in FFmpeg units as a media time, and the other way round (rounded
// to the nearest unit).
MediaTime mediaTime(std::int64_t value, AVRational timeBase);
std::int64_t timeInBase(const MediaTime& time, AVRational timeBase);

// The video stream's display matrix as the platform's preferred transform:
// a quarter turn either way or a half turn, translated so that the turned
// frame starts at the origin. Identity without a matrix, and for one that
// mirrors, scales or turns by another angle: such a track shows as stored.
AffineTransform preferredTransformOf(const AVStream& stream);
// Gives a stream about to be written the display matrix of `transform`;
// nothing for identity.
void setDisplayMatrix(AVStream& stream, const AffineTransform& transform);

}
