#include "platform/media/CaptureOutput.hpp"

#include <algorithm>

namespace plat {

namespace {

// The outputs whose delegate the current thread is inside, innermost last.
thread_local std::vector<const CaptureOutput*> t_deliveringFor;

}

CaptureOutput::DeliveryScope::DeliveryScope(const CaptureOutput& output)
{
    t_deliveringFor.push_back(&output);
}

CaptureOutput::DeliveryScope::~DeliveryScope()
{
    t_deliveringFor.pop_back();
}

std::vector<std::shared_ptr<CaptureConnection>> CaptureOutput::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

std::shared_ptr<CaptureConnection> CaptureOutput::connectionWithMediaType(MediaType type) const
{
    std::lock_guard lock(m_mutex);
    for (auto& connection : m_connections)
        if (connection->mediaType() == type)
            return connection;
    return nullptr;
}

void CaptureOutput::setSampleBufferDelegate(
    std::weak_ptr<CaptureOutputSampleBufferDelegate> delegate, std::shared_ptr<DispatchQueue> queue)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
    m_queue = std::move(queue);
}

std::shared_ptr<CaptureOutputSampleBufferDelegate> CaptureOutput::sampleBufferDelegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

std::shared_ptr<DispatchQueue> CaptureOutput::sampleBufferCallbackQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_queue;
}

bool CaptureOutput::hasDelegate() const
{
    std::lock_guard lock(m_mutex);
    return !m_delegate.expired();
}

bool CaptureOutput::deliver(const std::shared_ptr<SampleBuffer>& sample,
    const std::shared_ptr<CaptureConnection>& connection, const std::shared_ptr<std::atomic<bool>>& running)
{
    std::shared_ptr<DispatchQueue> queue;
    std::weak_ptr<CaptureOutputSampleBufferDelegate> delegate;
    {
        std::lock_guard lock(m_mutex);
        if (m_delegate.expired())
            return false;
        if (discardsLateSamples() && deliveringForARunningSessionLocked()) {
            ++m_dropped;
            return false;
        }
        m_inFlightRuns.push_back(running);
        queue = m_queue;
        delegate = m_delegate;
    }
    auto task = [self = shared_from_this(), sample, connection, running, delegate]() mutable {
        std::shared_ptr<CaptureOutputSampleBufferDelegate> receiver;
        if (running->load())
            receiver = delegate.lock();
        if (receiver) {
            {
                DeliveryScope scope(*self);
                receiver->captureOutput(self, sample, connection);
            }
            ++self->m_delivered;
        }
        self->finishDelivery(running);
        // The delegate and the output may be let go of by everyone else
        // meanwhile; their last references end on the main thread, where
        // their owners tear down, never on this queue's own thread.
        if (!RunLoop::isMainThread())
            dispatchAsyncMain([output = std::move(self), receiver = std::move(receiver)] { });
    };
    if (queue)
        queue->async(std::move(task));
    else
        dispatchAsyncMain(std::move(task));
    return true;
}

bool CaptureOutput::deliveringForARunningSessionLocked() const
{
    return std::any_of(m_inFlightRuns.begin(), m_inFlightRuns.end(),
        [](const std::shared_ptr<std::atomic<bool>>& running) { return running->load(); });
}

void CaptureOutput::finishDelivery(const std::shared_ptr<std::atomic<bool>>& running)
{
    bool wakeMain;
    {
        std::lock_guard lock(m_mutex);
        m_inFlightRuns.erase(std::find(m_inFlightRuns.begin(), m_inFlightRuns.end(), running));
        wakeMain = m_mainThreadWaiters > 0;
    }
    m_idle.notify_all();
    if (wakeMain)
        RunLoop::main().post([] { });
}

void CaptureOutput::waitForDeliveries()
{
    auto queue = sampleBufferCallbackQueue();
    // Deliveries queued behind this one could never run while it waits;
    // they find the session stopped and pass.
    if (queue && queue->isCurrent())
        return;
    const auto own = static_cast<std::size_t>(std::count(t_deliveringFor.begin(), t_deliveringFor.end(), this));
    if (!RunLoop::isMainThread()) {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_inFlightRuns.size() <= own; });
        return;
    }
    // A delivery under way may be waiting for the main thread; keep it turning.
    {
        std::lock_guard lock(m_mutex);
        ++m_mainThreadWaiters;
    }
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_inFlightRuns.size() <= own)
                break;
        }
        RunLoop::main().runOnce(0.05);
    }
    std::lock_guard lock(m_mutex);
    --m_mainThreadWaiters;
}

}
