/*
 * Keeps a list of observers, each matching one notification name and one sender or all of either,
 * and calls the matching handlers synchronously from post. Tokens share ownership of each
 * observer, so a post keeps the ones it matched alive even if they are removed meanwhile.
 */
#include "platform/core/NotificationCenter.hpp"

#include <algorithm>

namespace plat {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Created on first call and never deleted, so it stays usable while other statics are being
    // destroyed.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::optional<std::string> name, const void* object, Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->object = object;
    observer->handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    m_observers.push_back(observer);
    return observer;
}

void NotificationCenter::removeObserver(const Token& token)
{
    if (!token)
        return;
    std::lock_guard lock(m_mutex);
    // The flag stops a post already under way from calling this observer after its removal, since
    // that post holds its own copy of the token.
    token->removed = true;
    std::erase(m_observers, token);
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<Token> matching;
    {
        std::lock_guard lock(m_mutex);
        for (auto& observer : m_observers) {
            if (observer->name && *observer->name != notification.name)
                continue;
            if (observer->object && observer->object != notification.object)
                continue;
            matching.push_back(observer);
        }
    }
    // Handlers are called after the lock is released, so they may add or remove observers. The
    // removed flag is read again before each call.
    for (auto& observer : matching) {
        bool removed;
        {
            std::lock_guard lock(m_mutex);
            removed = observer->removed;
        }
        if (!removed && observer->handler)
            observer->handler(notification);
    }
}

void NotificationCenter::post(std::string name, const void* object, Value userInfo)
{
    post(Notification { std::move(name), object, Value(), std::move(userInfo) });
}

void NotificationCenter::postValue(std::string name, Value value, Value userInfo)
{
    post(Notification { std::move(name), nullptr, std::move(value), std::move(userInfo) });
}

}
