#pragma once

#include "platform/media/AssetReader.hpp"
#include "platform/media/AssetReaderTrackOutput.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

// Reads one output of a reader ahead of whoever takes its samples, on a
// thread of its own, into a queue of at most `capacity` samples: the next
// frame decodes while this one is drawn. Reading ahead ends at the end of
// the track, when the reader gives nothing more (it failed or was
// cancelled: its status says which), or on stop(). Letting go of it stops
// it and waits for the sample being read, if any.
class TrackOutputReadAhead {
public:
    TrackOutputReadAhead(
        std::shared_ptr<AssetReader> reader, std::shared_ptr<AssetReaderTrackOutput> output, std::size_t capacity);
    ~TrackOutputReadAhead();
    TrackOutputReadAhead(const TrackOutputReadAhead&) = delete;
    TrackOutputReadAhead& operator=(const TrackOutputReadAhead&) = delete;

    const std::shared_ptr<AssetReaderTrackOutput>& output() const { return m_output; }

    // The next sample in order, waiting while it is being read; nothing
    // once reading ahead has ended and the queue is empty, or after stop().
    std::shared_ptr<SampleBuffer> next();
    // Reads nothing more and lets the queued samples go; from any thread.
    void stop();

private:
    void readAhead();

    // Its outputs only point at it; it is kept while one is read.
    const std::shared_ptr<AssetReader> m_reader;
    const std::shared_ptr<AssetReaderTrackOutput> m_output;
    const std::size_t m_capacity;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<SampleBuffer>> m_samples;
    bool m_ended { false };
    bool m_stopped { false };
    std::thread m_thread;
};

}
