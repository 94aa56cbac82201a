#pragma once

#include "platform/core/RunLoop.hpp"
#include "platform/media/CaptureConnection.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class CaptureOutput;

// Receives what a data output captures, on the queue given with it.
class CaptureOutputSampleBufferDelegate {
public:
    virtual ~CaptureOutputSampleBufferDelegate() = default;
    virtual void captureOutput(const std::shared_ptr<CaptureOutput>& output,
        const std::shared_ptr<SampleBuffer>& sampleBuffer, const std::shared_ptr<CaptureConnection>& connection)
    {
    }
};

// Where a capture session hands what it captures. A data output calls its
// delegate one sample at a time on its queue, and a session waits for the
// calls under way when it stops, keeping the main loop turning meanwhile.
class CaptureOutput : public std::enable_shared_from_this<CaptureOutput> {
public:
    virtual ~CaptureOutput() = default;
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

    virtual MediaType mediaType() const = 0;

    std::vector<std::shared_ptr<CaptureConnection>> connections() const;
    std::shared_ptr<CaptureConnection> connectionWithMediaType(MediaType type) const;

    // The delegate is held weakly. Without a queue, calls come on the main
    // queue (the main thread's run loop).
    void setSampleBufferDelegate(
        std::weak_ptr<CaptureOutputSampleBufferDelegate> delegate, std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<CaptureOutputSampleBufferDelegate> sampleBufferDelegate() const;
    std::shared_ptr<DispatchQueue> sampleBufferCallbackQueue() const;

    // Marks the calling thread as doing the work of a delivery of `output`
    // while it lives: a delegate that hands a sample to the main thread and
    // waits puts one there, so that stopping the session from inside that
    // work does not wait for the very delivery it is part of.
    class DeliveryScope {
    public:
        explicit DeliveryScope(const CaptureOutput& output);
        ~DeliveryScope();
        DeliveryScope(const DeliveryScope&) = delete;
        DeliveryScope& operator=(const DeliveryScope&) = delete;
    };

    // Samples handed to the delegate, and samples dropped because the
    // delegate was still busy with an earlier one.
    std::uint64_t deliveredSampleCount() const { return m_delivered.load(); }
    std::uint64_t droppedSampleCount() const { return m_dropped.load(); }

protected:
    CaptureOutput() = default;
    // Whether a sample that arrives while the delegate is busy is dropped.
    virtual bool discardsLateSamples() const { return false; }
    // Whether the session hands this output its running stream of samples.
    virtual bool receivesStreamedFrames() const { return true; }

private:
    friend class CaptureSession;

    // Hands the sample to the delegate on its queue unless `running` is
    // false by the time it gets there. False when there is no delegate or
    // the sample was dropped as late.
    bool deliver(const std::shared_ptr<SampleBuffer>& sample, const std::shared_ptr<CaptureConnection>& connection,
        const std::shared_ptr<std::atomic<bool>>& running);
    // Returns once no delivery is under way, other than one that this very
    // call is made from. A delivery of a stopped run that has not begun is
    // not waited for: it may be queued behind the very delivery this call is
    // made from, and it passes without reaching the delegate.
    void waitForDeliveries();
    // Marks a delivery as begun; whether its run is still going.
    bool beginDelivery(std::uint64_t id, const std::atomic<bool>& running);
    void finishDelivery(std::uint64_t id);
    std::size_t deliveriesToWaitForLocked() const;
    bool hasDelegate() const;
    // Whether a delivery of a run still going is under way. One of a
    // stopped run only passes through, so it does not make a sample of the
    // next run late.
    bool deliveringForARunningSessionLocked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::weak_ptr<CaptureOutputSampleBufferDelegate> m_delegate;
    std::shared_ptr<DispatchQueue> m_queue;
    struct InFlightDelivery {
        std::uint64_t id;
        // The running flag of the run it belongs to.
        std::shared_ptr<std::atomic<bool>> running;
        bool begun { false };
    };
    std::vector<InFlightDelivery> m_inFlight;
    std::uint64_t m_nextDeliveryId { 0 };
    int m_mainThreadWaiters { 0 };
    std::atomic<std::uint64_t> m_delivered { 0 };
    std::atomic<std::uint64_t> m_dropped { 0 };

    // Set by the session that holds the output.
    const void* m_session { nullptr };
    std::vector<std::shared_ptr<CaptureConnection>> m_connections;
};

}
