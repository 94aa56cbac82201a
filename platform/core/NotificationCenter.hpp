#pragma once

#include "platform/core/Value.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct Notification {
    std::string name;
    // The posting object, compared by identity when observers filter on it.
    const void* object { nullptr };
    // For notifications whose object is a plain value (a title, a word).
    Value value;
    Value userInfo;
};

// Delivers notifications synchronously on the posting thread.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    class Observer;
    using Token = std::shared_ptr<Observer>;

    static NotificationCenter& defaultCenter();

    // `name` nullopt observes every name; `object` nullptr every sender.
    Token addObserver(std::optional<std::string> name, const void* object, Handler handler);
    Token addObserver(std::string name, Handler handler) { return addObserver(std::optional(std::move(name)), nullptr, std::move(handler)); }
    // Safe to call from inside a handler, including the observer's own.
    void removeObserver(const Token& token);

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, Value userInfo = {});
    void postValue(std::string name, Value value, Value userInfo = {});

    NotificationCenter() = default;

private:
    std::mutex m_mutex;
    std::vector<Token> m_observers;
};

class NotificationCenter::Observer {
public:
    std::optional<std::string> name;
    const void* object { nullptr };
    Handler handler;
    bool removed { false };
};

// Removes its observer when destroyed.
class ScopedObserver {
public:
    ScopedObserver() = default;
    explicit ScopedObserver(NotificationCenter::Token token)
        : m_token(std::move(token)) { }
    ScopedObserver(ScopedObserver&&) noexcept = default;
    ScopedObserver& operator=(ScopedObserver&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_token = std::move(other.m_token);
        }
        return *this;
    }
    ~ScopedObserver() { reset(); }
    void reset()
    {
        if (m_token)
            NotificationCenter::defaultCenter().removeObserver(m_token);
        m_token.reset();
    }

private:
    NotificationCenter::Token m_token;
};

}
