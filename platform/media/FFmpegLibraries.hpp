#pragma once

// FFmpeg's libraries, each opened with dlopen at its first use: the camera
// screen shows its first frame without any of them, and together they bring
// some ninety libraries of their own (codecs, network protocols, hardware
// decoders). The media code calls FFmpeg only through these tables, one per
// library; a library that cannot be loaded ends the program with one line
// saying which and why, since nothing that needs it could go on.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert.h>

namespace plat::ffmpeg {

#define LENSCREST_AVUTIL_FUNCTIONS(F) \
    F(av_audio_fifo_alloc)            \
    F(av_audio_fifo_drain)            \
    F(av_audio_fifo_free)             \
    F(av_audio_fifo_read)             \
    F(av_audio_fifo_size)             \
    F(av_audio_fifo_write)            \
    F(av_buffer_create)               \
    F(av_channel_layout_copy)         \
    F(av_channel_layout_default)      \
    F(av_channel_layout_uninit)       \
    F(av_dict_copy)                   \
    F(av_dict_free)                   \
    F(av_dict_get)                    \
    F(av_dict_set)                    \
    F(av_dict_set_int)                \
    F(av_frame_alloc)                 \
    F(av_frame_free)                  \
    F(av_frame_get_buffer)            \
    F(av_frame_make_writable)         \
    F(av_frame_move_ref)              \
    F(av_frame_unref)                 \
    F(av_free)                        \
    F(av_freep)                       \
    F(av_image_get_linesize)          \
    F(av_log_format_line2)            \
    F(av_log_set_callback)            \
    F(av_malloc)                      \
    F(av_mallocz)                     \
    F(av_opt_set)                     \
    F(av_pix_fmt_desc_get)            \
    F(av_rescale_q)                   \
    F(av_rescale_q_rnd)               \
    F(av_strerror)

// A stream's display matrix is written through the stream before
// libavformat 61 and through its codec parameters from then on.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
#define LENSCREST_AVCODEC_SIDE_DATA(F) F(av_packet_side_data_new)
#define LENSCREST_AVFORMAT_SIDE_DATA(F)
#else
#define LENSCREST_AVCODEC_SIDE_DATA(F)
#define LENSCREST_AVFORMAT_SIDE_DATA(F) F(av_stream_new_side_data)
#endif

#define LENSCREST_AVCODEC_FUNCTIONS(F) \
    LENSCREST_AVCODEC_SIDE_DATA(F)     \
    F(av_new_packet)                   \
    F(av_packet_alloc)                 \
    F(av_packet_free)                  \
    F(av_packet_move_ref)              \
    F(av_packet_rescale_ts)            \
    F(av_packet_unref)                 \
    F(avcodec_alloc_context3)          \
    F(avcodec_find_decoder)            \
    F(avcodec_find_encoder_by_name)    \
    F(avcodec_flush_buffers)           \
    F(avcodec_free_context)            \
    F(avcodec_open2)                   \
    F(avcodec_parameters_alloc)        \
    F(avcodec_parameters_copy)         \
    F(avcodec_parameters_free)         \
    F(avcodec_parameters_from_context) \
    F(avcodec_parameters_to_context)   \
    F(avcodec_receive_frame)           \
    F(avcodec_receive_packet)          \
    F(avcodec_send_frame)              \
    F(avcodec_send_packet)

#define LENSCREST_AVFORMAT_FUNCTIONS(F) \
    LENSCREST_AVFORMAT_SIDE_DATA(F)     \
    F(av_find_best_stream)              \
    F(av_find_input_format)             \
    F(av_guess_frame_rate)              \
    F(av_interleaved_write_frame)       \
    F(av_read_frame)                    \
    F(av_seek_frame)                    \
    F(av_write_trailer)                 \
    F(avformat_alloc_context)           \
    F(avformat_alloc_output_context2)   \
    F(avformat_close_input)             \
    F(avformat_find_stream_info)        \
    F(avformat_free_context)            \
    F(avformat_index_get_entries_count) \
    F(avformat_index_get_entry)         \
    F(avformat_new_stream)              \
    F(avformat_open_input)              \
    F(avformat_seek_file)               \
    F(avformat_write_header)            \
    F(avio_alloc_context)               \
    F(avio_closep)                      \
    F(avio_context_free)                \
    F(avio_flush)                       \
    F(avio_open)                        \
    F(avio_size)

#define LENSCREST_SWSCALE_FUNCTIONS(F) \
    F(sws_freeContext)                 \
    F(sws_getCachedContext)            \
    F(sws_getCoefficients)             \
    F(sws_getContext)                  \
    F(sws_scale)                       \
    F(sws_setColorspaceDetails)

#define LENSCREST_SWRESAMPLE_FUNCTIONS(F) \
    F(swr_alloc_set_opts2)                \
    F(swr_convert)                        \
    F(swr_free)                           \
    F(swr_get_out_samples)                \
    F(swr_init)

// libyuv's SIMD colour conversions, several times faster than swscale's
// for a frame that only changes from RGB to YUV at the same size.
#define LENSCREST_LIBYUV_FUNCTIONS(F) \
    F(ABGRToI420)                     \
    F(ARGBToI420)

#define LENSCREST_FFMPEG_MEMBER(name) decltype(&::name) name;
#define LENSCREST_LIBYUV_MEMBER(name) decltype(&::libyuv::name) name;

struct AvUtil {
    LENSCREST_AVUTIL_FUNCTIONS(LENSCREST_FFMPEG_MEMBER)
};

struct AvCodec {
    LENSCREST_AVCODEC_FUNCTIONS(LENSCREST_FFMPEG_MEMBER)
};

struct AvFormat {
    LENSCREST_AVFORMAT_FUNCTIONS(LENSCREST_FFMPEG_MEMBER)
};

struct SwScale {
    LENSCREST_SWSCALE_FUNCTIONS(LENSCREST_FFMPEG_MEMBER)
};

struct SwResample {
    LENSCREST_SWRESAMPLE_FUNCTIONS(LENSCREST_FFMPEG_MEMBER)
};

struct LibYuv {
    LENSCREST_LIBYUV_FUNCTIONS(LENSCREST_LIBYUV_MEMBER)
};

#undef LENSCREST_FFMPEG_MEMBER
#undef LENSCREST_LIBYUV_MEMBER

// Each loads its library (and those it needs) on the first call, from any
// thread.

const AvUtil& avutil();

const AvCodec& avcodec();

const AvFormat& avformat();

const SwScale& swscale();

const SwResample& swresample();

// Not FFmpeg's, but loaded as its libraries are, with them.
const LibYuv& libyuv();

// Loads what a movie writer uses (formats, codecs, scaling, colour
// conversion, resampling) now, if it is not loaded yet. A live take whose
// writer loads them on its queue does so while its first frames are drawn,
// and on two cores they come late.
void loadWritingLibraries();

}
