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
    std::uint64_t id;
    {
        std::lock_guard lock(m_mutex);
        if (m_delegate.expired())
            return false;
        if (discardsLateSamples() && deliveringForARunningSessionLocked()) {
            ++m_dropped;
            return false;
        }
        id = m_nextDeliveryId++;
        m_inFlight.push_back({ id, running });
        queue = m_queue;
        delegate = m_delegate;
    }
    auto task = [self = shared_from_this(), sample, connection, running, delegate, id]() mutable {
        std::shared_ptr<CaptureOutputSampleBufferDelegate> receiver;
        if (self->beginDelivery(id, *running))
            receiver = delegate.lock();
        if (receiver) {
            {
                DeliveryScope scope(*self);
                receiver->captureOutput(self, sample, connection);
            }
            ++self->m_delivered;
        }
        self->finishDelivery(id);
        // The delegate and the output may be let go of by everyone else
        // meanwhile; their last references end on the main thread, where
        // their owners tear down, never on this queue's own thread.
        if (!RunLoop::isMainThread())
            dispatchAsyncMain([output = std::move(self), receiver = std::move(receiver)] {});
    };
    if (queue)
        queue->async(std::move(task));
    else
        dispatchAsyncMain(std::move(task));
    return true;
}

bool CaptureOutput::deliveringForARunningSessionLocked() const
{
    return std::any_of(m_inFlight.begin(), m_inFlight.end(),
        [](const InFlightDelivery& delivery) { return delivery.running->load(); });
}

bool CaptureOutput::beginDelivery(std::uint64_t id, const std::atomic<bool>& running)
{
    std::lock_guard lock(m_mutex);
    for (auto& delivery : m_inFlight)
        if (delivery.id == id)
            delivery.begun = true;
    // Read under the lock that waiters count by: a stop either sees this
    // delivery begun or this delivery sees the stop.
    return running.load();
}

std::size_t CaptureOutput::deliveriesToWaitForLocked() const
{
    return static_cast<std::size_t>(std::count_if(m_inFlight.begin(), m_inFlight.end(),
        [](const InFlightDelivery& delivery) { return delivery.begun || delivery.running->load(); }));
}

void CaptureOutput::finishDelivery(std::uint64_t id)
{
    bool wakeMain;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_inFlight, [&](const InFlightDelivery& delivery) { return delivery.id == id; });
        wakeMain = m_mainThreadWaiters > 0;
    }
    m_idle.notify_all();
    if (wakeMain)
        RunLoop::main().post([] {});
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
        m_idle.wait(lock, [&] { return deliveriesToWaitForLocked() <= own; });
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
            if (deliveriesToWaitForLocked() <= own)
                break;
        }
        RunLoop::main().runOnce(0.05);
    }
    std::lock_guard lock(m_mutex);
    --m_mainThreadWaiters;
}

}
