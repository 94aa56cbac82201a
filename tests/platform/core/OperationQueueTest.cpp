/*
 * Tests OperationQueue scheduling with operations that block at a shared Gate until the test
 * releases them, and with concurrent operations that stay executing until the test calls finish.
 * The Gate records start order and how many ran at once. From that the tests check width limits
 * and changes to them, suspension, priority, dependencies and cancellation. Every wait is bounded,
 * by the Gate's ten-second timeouts or by the polling in eventually.
 */
#include "platform/core/Operation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace plat;

namespace {

// A gate operations wait at until the test opens it; records the order
// in which they ran and how many ran at once.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int open { 0 }; // how many may pass
    // How many operations are inside pass right now.
    int running { 0 };
    // Highest value running has reached.
    int mostAtOnce { 0 };
    std::vector<std::string> order;

    // Records the arrival and wakes any waitForRunning caller. It then blocks until release grants
    // a pass or ten seconds go by, and takes one pass.
    void pass(const std::string& name)
    {
        std::unique_lock lock(mutex);
        order.push_back(name);
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return open > 0; });
        --open;
        --running;
    }
    void release(int count)
    {
        std::lock_guard lock(mutex);
        open += count;
        changed.notify_all();
    }
    // True once exactly count operations are blocked in pass, false after ten seconds.
    bool waitForRunning(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == count; });
    }
    std::vector<std::string> ran()
    {
        std::lock_guard lock(mutex);
        return order;
    }
};

class GatedOperation : public Operation {
public:
    GatedOperation(Gate& gate, std::string name)
        : m_gate(gate), m_name(std::move(name)) { }
    void main() override { m_gate.pass(m_name); }

private:
    Gate& m_gate;
    std::string m_name;
};

// Starts its work on a thread of its own and returns at once.
class ConcurrentOperation : public Operation {
public:
    // start only marks the operation executing and announces it. The operation stays executing
    // until finish announces both changes, and only that frees its place in the queue.
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return m_executing; }
    bool isFinished() const override { return m_finished; }
    void start() override
    {
        m_executing = true;
        didChangeValueForKey("isExecuting");
        startReturned = true;
    }
    void finish()
    {
        m_executing = false;
        m_finished = true;
        didChangeValueForKey("isExecuting");
        didChangeValueForKey("isFinished");
    }
    std::atomic<bool> startReturned { false };

private:
    std::atomic<bool> m_executing { false };
    std::atomic<bool> m_finished { false };
};

// Polls every 5 ms for up to 2000 tries, about ten seconds, and returns the final check.
template<typename Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

}

TEST(OperationQueueTest, WidthLimitsRunningOperationsAndMayChangeWhileRunning)
{
    Gate gate;
    OperationQueue queue(2);
    for (int i = 0; i < 5; ++i)
        queue.addOperation(std::make_shared<GatedOperation>(gate, std::to_string(i)));
    ASSERT_TRUE(gate.waitForRunning(2));
    // The count includes the three still waiting as well as the two running.
    EXPECT_EQ(queue.operationCount(), 5u);

    // Widening while two are blocked lets a third start at once.
    queue.setMaxConcurrentOperationCount(3);
    ASSERT_TRUE(gate.waitForRunning(3));
    gate.release(5);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(gate.mostAtOnce, 3);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTest, SuspensionPriorityAndDependenciesDecideWhatStarts)
{
    Gate gate;
    // Width 1 makes the start order strict; while suspended, nothing starts even though four are
    // added.
    OperationQueue queue(1);
    queue.setSuspended(true);
    auto first = std::make_shared<GatedOperation>(gate, "first");
    auto low = std::make_shared<GatedOperation>(gate, "low");
    auto high = std::make_shared<GatedOperation>(gate, "high");
    auto dependent = std::make_shared<GatedOperation>(gate, "dependent");
    low->setQueuePriority(Operation::Low);
    high->setQueuePriority(Operation::VeryHigh);
    dependent->setQueuePriority(Operation::VeryHigh);
    dependent->addDependency(low);
    EXPECT_FALSE(dependent->isReady());
    for (auto& operation : { first, low, dependent, high })
        queue.addOperation(operation);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(gate.ran().empty());

    // Passes are granted before resuming, so each operation runs straight through.
    gate.release(4);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // All were waiting: the highest ready one first; the dependent one only
    // after what it depends on.
    EXPECT_EQ(gate.ran(), (std::vector<std::string> { "high", "first", "low", "dependent" }));
}

TEST(OperationQueueTest, ConcurrentOperationsLeaveWhenTheyAnnounceTheirEnd)
{
    OperationQueue queue(1);
    auto a = std::make_shared<ConcurrentOperation>();
    auto b = std::make_shared<ConcurrentOperation>();
    queue.addOperation(a);
    queue.addOperation(b);
    ASSERT_TRUE(eventually([&] { return a->startReturned.load(); }));
    // With width 1, b does not start while a is still executing, and both stay listed in the order
    // added.
    EXPECT_FALSE(b->startReturned);
    EXPECT_EQ(queue.operations(), (std::vector<std::shared_ptr<Operation>> { a, b }));
    a->finish();
    ASSERT_TRUE(eventually([&] { return b->startReturned.load(); }));
    b->finish();
    queue.waitUntilAllOperationsAreFinished();
}

TEST(OperationQueueTest, CancelAllFinishesWaitingOperationsWithoutRunningThem)
{
    Gate gate;
    OperationQueue queue(1);
    auto running = std::make_shared<GatedOperation>(gate, "running");
    auto waiting = std::make_shared<GatedOperation>(gate, "waiting");
    queue.addOperation(running);
    queue.addOperation(waiting);
    ASSERT_TRUE(gate.waitForRunning(1));
    // The waiting operation is cancelled and finished without its main ever running; the running
    // one goes on until the gate releases it.
    queue.cancelAllOperations();
    EXPECT_TRUE(waiting->isCancelled());
    ASSERT_TRUE(eventually([&] { return waiting->isFinished(); }));
    gate.release(1);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(gate.ran(), std::vector<std::string> { "running" });
}

// An operation that ends as soon as it is cancelled frees its slot inside
// the cancel-all; by then nothing waiting may still be startable.
TEST(OperationQueueTest, CancelAllCancelsWaitingOperationsBeforeTheRunningOnesFreeTheirSlots)
{
    // Finishes as soon as it is cancelled, then records whether the waiting operation was already
    // cancelled at that moment. That shows the queue cancelled waiting operations before the slot
    // was freed.
    class EndsOnCancel : public ConcurrentOperation {
    public:
        std::function<void()> whenCancelled;
        void cancel() override
        {
            ConcurrentOperation::cancel();
            finish();
            if (whenCancelled)
                whenCancelled();
        }
    };
    Gate gate;
    OperationQueue queue(1);
    auto running = std::make_shared<EndsOnCancel>();
    auto waiting = std::make_shared<GatedOperation>(gate, "waiting");
    bool waitingWasCancelledFirst = false;
    running->whenCancelled = [&] { waitingWasCancelledFirst = waiting->isCancelled(); };
    queue.addOperation(running);
    queue.addOperation(waiting);
    ASSERT_TRUE(eventually([&] { return running->startReturned.load(); }));
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(waitingWasCancelledFirst);
    // The waiting operation never passed the gate.
    EXPECT_TRUE(gate.ran().empty());
}
