/*
 * Chooses the URL connection's cookie store, an installed one or else the shared
 * HTTPCookieStorage, and applies it around a send: cookiesToAdd() decides the value, addCookies()
 * sets the "Cookie" field and keepCookies() stores a reply's cookies.
 */
#include "platform/net/ConnectionCookieStore.hpp"

#include "platform/net/HTTPCookieStorage.hpp"

#include <mutex>

namespace plat {

namespace {

std::mutex g_storeMutex;
std::shared_ptr<ConnectionCookieStore> g_store;

}

std::shared_ptr<ConnectionCookieStore> ConnectionCookieStore::shared()
{
    {
        std::lock_guard lock(g_storeMutex);
        if (g_store)
            return g_store;
    }
    // The lock covers only the read of g_store; the fallback store is fetched after it is
    // released.
    return HTTPCookieStorage::sharedStorage();
}

void ConnectionCookieStore::setShared(std::shared_ptr<ConnectionCookieStore> store)
{
    std::lock_guard lock(g_storeMutex);
    g_store = std::move(store);
}

std::optional<std::string> ConnectionCookieStore::cookiesToAdd(const URLRequest& request)
{
    // A request with its own "Cookie" field, or with no URL, gets nothing added.
    if (!request.httpShouldHandleCookies() || !request.url() || request.valueForHTTPHeaderField("Cookie"))
        return std::nullopt;
    auto store = shared();
    return store ? store->cookieHeaderForURL(*request.url()) : std::nullopt;
}

void ConnectionCookieStore::addCookies(URLRequest& request)
{
    if (auto cookies = cookiesToAdd(request))
        request.setValue(*cookies, "Cookie");
}

void ConnectionCookieStore::keepCookies(const URLRequest& request, const HTTPURLResponse& response)
{
    if (!request.httpShouldHandleCookies())
        return;
    if (auto store = shared())
        store->setCookiesFromResponse(response);
}

}
