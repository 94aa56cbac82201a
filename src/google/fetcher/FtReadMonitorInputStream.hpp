#pragma once

#include "platform/core/RunLoop.hpp"
#include "platform/net/InputStream.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Wraps an input stream and reports every block of bytes read from it to a
// read delegate, always on the thread that made the monitor: at once when
// the read happens there (the bytes are the reader's own buffer), else a
// copy posted to that thread's run loop without waiting, as when the
// network thread reads a request body. Reports keep the order of the reads
// whichever threads made them. Everything else is the wrapped stream's.
class FtReadMonitorInputStream : public plat::InputStream {
public:
    using ReadSelector
        = std::function<void(FtReadMonitorInputStream& stream, const std::uint8_t* bytes, std::int64_t length)>;

    static std::shared_ptr<FtReadMonitorInputStream> inputStreamWithStream(std::shared_ptr<plat::InputStream> stream);
    explicit FtReadMonitorInputStream(std::shared_ptr<plat::InputStream> stream);

    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override;
    void invokeReadSelectorWithBuffer(const std::uint8_t* bytes, std::size_t length);

    bool getBuffer(const std::uint8_t** buffer, std::size_t* length) override;
    bool hasBytesAvailable() const override;
    void open() override;
    void close() override;
    std::shared_ptr<plat::StreamDelegate> delegate() const override;
    void setDelegate(std::weak_ptr<plat::StreamDelegate> delegate) override;
    plat::Value property(const std::string& key) const override;
    bool setProperty(plat::Value value, const std::string& key) override;
    void scheduleInRunLoop(plat::RunLoop& loop, const std::string& mode) override;
    void removeFromRunLoop(plat::RunLoop& loop, const std::string& mode) override;
    plat::StreamStatus status() const override;
    std::optional<plat::Error> error() const override;

    // Not retained: reports stop when it is gone.
    void setReadDelegate(std::weak_ptr<void> delegate) { m_readDelegate = std::move(delegate); }
    std::shared_ptr<void> readDelegate() const { return m_readDelegate.lock(); }
    void setReadSelector(ReadSelector selector) { m_readSelector = std::move(selector); }
    const ReadSelector& readSelector() const { return m_readSelector; }
    // Modes for reports from other threads; empty means the default mode.
    void setRunLoopModes(std::vector<std::string> modes) { m_runLoopModes = std::move(modes); }
    const std::vector<std::string>& runLoopModes() const { return m_runLoopModes; }
    plat::RunLoop& thread() const { return *m_thread; }

private:
    void reportWaitingReads();

    std::shared_ptr<plat::InputStream> m_inputStream;
    // Copies of reads made off the owning thread, and of any made on it
    // while those wait; a post drains them in order.
    std::mutex m_waitingMutex;
    std::deque<plat::Data> m_waiting;
    plat::RunLoop* m_thread;
    std::vector<std::string> m_runLoopModes;
    std::weak_ptr<void> m_readDelegate;
    ReadSelector m_readSelector;
};
