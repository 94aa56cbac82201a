#pragma once

#include "platform/media/AssetWriter.hpp"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "tests/support/TestSupport.hpp"

#include <filesystem>
#include <vector>

namespace mediatest {

struct TestMovie {
    int width { 320 };
    int height { 180 };
    int frames { 24 };
    int framesPerSecond { 24 };
    // Runs of 1024 samples of the tone at 44100 Hz; none for a silent movie.
    int audioBuffers { 44 };
    std::vector<plat::MetadataItem> metadata;
    // In fragments of a second, as the camera records; invalid for one index
    // at the end.
    plat::MediaTime fragmentInterval { plat::MediaTime::make(1, 1) };
    // Non-zero: grain over the pattern, which the encoder cannot squeeze
    // away, for clips of a real size.
    unsigned grainSeed { 0 };
};

inline constexpr int kSampleRate = 44100;
inline constexpr int kSamplesPerBuffer = 1024;

inline plat::AudioOutputSettings monoAacSettings()
{
    return plat::AudioOutputSettings {};
}

// A frame of the camera's test pattern that carries its number.
inline std::shared_ptr<plat::PixelBuffer> patternFrame(int width, int height, std::uint64_t number)
{
    auto buffer = plat::PixelBuffer::create(width, height);
    buffer->lockBaseAddress();
    plat::CameraTestPattern::render(*buffer, number);
    buffer->unlockBaseAddress();
    return buffer;
}

inline std::shared_ptr<plat::SampleBuffer> toneBuffer(int index)
{
    static auto microphone = plat::CaptureDevice::createMicrophone("test microphone");
    return microphone->captureSound(std::int64_t(index) * kSamplesPerBuffer, kSamplesPerBuffer, kSampleRate);
}

inline void addGrain(plat::PixelBuffer& buffer, unsigned seed)
{
    std::uint32_t state = seed;
    buffer.lockBaseAddress();
    for (int y = 0; y < int(buffer.height()); ++y) {
        std::uint8_t* row = buffer.baseAddress() + std::size_t(y) * buffer.bytesPerRow();
        for (int x = 0; x < int(buffer.width()) * 4; ++x) {
            state = state * 1103515245u + 12345u;
            if (x % 4 != 3)
                row[x] = std::uint8_t(row[x] / 2 + (state >> 25));
        }
    }
    buffer.unlockBaseAddress();
}

// Writes frame k of the test pattern at k / framesPerSecond and the tone
// from time 0, each input fed when the writer asks for more.
inline bool writeTestMovie(const std::filesystem::path& path, const TestMovie& movie)
{
    auto writer = plat::AssetWriter::create(path, plat::kFileTypeQuickTimeMovie);
    if (!writer)
        return false;
    writer->setMetadata(movie.metadata);
    writer->setMovieFragmentInterval(movie.fragmentInterval);
    auto video = plat::AssetWriterInput::createVideo({ plat::kVideoCodecH264, movie.width, movie.height });
    auto adaptor = plat::AssetWriterInputPixelBufferAdaptor::create(video, { plat::PixelFormat::BGRA32, movie.width, movie.height });
    writer->addInput(video);
    std::shared_ptr<plat::AssetWriterInput> audio;
    if (movie.audioBuffers > 0) {
        audio = plat::AssetWriterInput::createAudio(monoAacSettings());
        writer->addInput(audio);
    }
    if (!writer->startWriting())
        return false;
    writer->startSessionAtSourceTime(plat::MediaTime::make(0, movie.framesPerSecond));
    int frame = 0;
    video->requestMediaDataWhenReadyOnMainQueue([&] {
        if (frame == movie.frames)
            return video->markAsFinished();
        auto picture = patternFrame(movie.width, movie.height, std::uint64_t(frame));
        if (movie.grainSeed != 0)
            addGrain(*picture, movie.grainSeed + unsigned(frame));
        adaptor->appendPixelBuffer(picture, plat::MediaTime::make(frame, movie.framesPerSecond));
        ++frame;
    });
    int buffer = 0;
    if (audio)
        audio->requestMediaDataWhenReadyOnMainQueue([&] {
            if (buffer == movie.audioBuffers)
                return audio->markAsFinished();
            audio->appendSampleBuffer(toneBuffer(buffer++));
        });
    lctest::pumpUntil([&] { return video->isFinished() && (!audio || audio->isFinished()); }, 60);
    return writer->finishWriting();
}

}
