/*
 * A reader thread fills a bounded queue from one track output while next() takes from its front.
 * Both sides share one mutex and one condition variable, and stop() or the end of the track wakes
 * every waiter.
 */
#include "platform/media/TrackOutputReadAhead.hpp"

#include "platform/core/Exception.hpp"

#include <pthread.h>

namespace plat {

// A capacity of 0 becomes 1, because the reader thread's wait for size() < capacity would
// otherwise never end.
TrackOutputReadAhead::TrackOutputReadAhead(
    std::shared_ptr<AssetReader> reader, std::shared_ptr<AssetReaderTrackOutput> output, std::size_t capacity)
    : m_reader(std::move(reader))
    , m_output(std::move(output))
    , m_capacity(capacity > 0 ? capacity : 1)
{
    if (!m_reader || !m_output)
        throw Exception(Exception::kInvalidArgument, "reading ahead needs a reader and one of its outputs");
    // Started last, once every member the thread reads is set.
    m_thread = std::thread([this] { readAhead(); });
}

TrackOutputReadAhead::~TrackOutputReadAhead()
{
    stop();
    // The thread uses this object, so it must finish before the members go.
    m_thread.join();
}

void TrackOutputReadAhead::stop()
{
    // The queued samples are moved out under the lock and released after it, when this local goes
    // out of scope.
    std::deque<std::shared_ptr<SampleBuffer>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        dropped.swap(m_samples);
    }
    m_changed.notify_all();
}

std::shared_ptr<SampleBuffer> TrackOutputReadAhead::next()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || m_ended || !m_samples.empty(); });
    // An ended track with an empty queue, or a stop, gives null: nothing more will come.
    if (m_stopped || m_samples.empty())
        return nullptr;
    auto sample = std::move(m_samples.front());
    m_samples.pop_front();
    lock.unlock();
    // Wakes the reader thread, which may be waiting for room.
    m_changed.notify_all();
    return sample;
}

void TrackOutputReadAhead::readAhead()
{
    pthread_setname_np(pthread_self(), "read-ahead");
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopped || m_samples.size() < m_capacity; });
            if (m_stopped)
                return;
        }
        // Read unlocked: the one waiting for a sample may take the queued ones meanwhile.
        auto sample = m_output->copyNextSampleBuffer();
        const bool ended = !sample;
        {
            std::lock_guard lock(m_mutex);
            // A stop() during the read drops the sample just read.
            if (m_stopped)
                return;
            if (ended)
                m_ended = true;
            else
                m_samples.push_back(std::move(sample));
        }
        m_changed.notify_all();
        if (ended)
            return;
    }
}

}
