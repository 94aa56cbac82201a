#include "src/social/facebook/FBRequest.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/URL.hpp"

#include <algorithm>

FBRequest::FBRequest(plat::Dictionary params, std::string httpMethod, std::weak_ptr<FBRequestDelegate> delegate,
    std::string url)
    : m_delegate(std::move(delegate))
    , m_url(std::move(url))
    , m_httpMethod(std::move(httpMethod))
    , m_params(std::move(params))
{
}

std::string FBRequest::serializeURL(std::string_view baseURL, const plat::Dictionary& params,
    std::string_view httpMethod)
{
    auto parsed = plat::URL::create(baseURL);
    bool hasQuery = parsed ? parsed->query().has_value() : baseURL.find('?') != std::string_view::npos;
    std::string pairs;
    for (const auto& [name, value] : params) {
        if (value.isData()) {
            if (httpMethod == "GET")
                plat::log("can not use GET to upload a file");
            continue;
        }
        if (!pairs.empty())
            pairs += '&';
        pairs += name;
        pairs += '=';
        pairs += plat::percentEncodeUnreserved(value.stringValue().value_or(std::string()));
    }
    return std::string(baseURL) + (hasQuery ? "&" : "?") + pairs;
}

void FBRequest::setState(State state)
{
    // An observer may let go of the last outside reference.
    auto self = weak_from_this().lock();
    m_state = state;
    auto observers = m_stateObservers;
    for (const auto& [token, observer] : observers) {
        bool stillObserving = std::any_of(m_stateObservers.begin(), m_stateObservers.end(),
            [token = token](const auto& entry) { return entry.first == token; });
        if (stillObserving)
            observer(*this);
    }
}

FBRequest::ObservationToken FBRequest::addStateObserver(StateObserver observer)
{
    auto token = m_nextToken++;
    m_stateObservers.emplace_back(token, std::move(observer));
    return token;
}

void FBRequest::removeStateObserver(ObservationToken token)
{
    std::erase_if(m_stateObservers, [token](const auto& entry) { return entry.first == token; });
}
