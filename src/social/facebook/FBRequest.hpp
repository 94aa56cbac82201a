#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "src/social/facebook/FBRequestDelegate.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One call of the Graph or REST interface: the endpoint, the method, the
// parameters and the delegate, with the state the session watches. Opening
// the connection is the business of the concrete request (connect()).
class FBRequest : public std::enable_shared_from_this<FBRequest> {
public:
    enum class State : unsigned { Made = 0, Loading = 1, Finished = 2 };

    FBRequest(plat::Dictionary params, std::string httpMethod, std::weak_ptr<FBRequestDelegate> delegate,
        std::string url);
    virtual ~FBRequest() = default;
    FBRequest(const FBRequest&) = delete;
    FBRequest& operator=(const FBRequest&) = delete;

    // `baseURL` with the text parameters as a query ("?" or, when the base
    // has a query already, "&"); values escaped, names as they are. Data
    // values never travel in a URL.
    static std::string serializeURL(std::string_view baseURL, const plat::Dictionary& params,
        std::string_view httpMethod = "GET");

    // Starts the request; called once, by the session that made it.
    virtual void connect() = 0;

    std::shared_ptr<FBRequestDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<FBRequestDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& url() const { return m_url; }
    const std::string& httpMethod() const { return m_httpMethod; }
    const plat::Dictionary& params() const { return m_params; }
    plat::Dictionary& params() { return m_params; }
    const std::optional<plat::Error>& error() const { return m_error; }
    void setError(std::optional<plat::Error> error) { m_error = std::move(error); }
    // Set when a reply said the session has expired.
    bool sessionDidExpire() const { return m_sessionDidExpire; }
    void setSessionDidExpire(bool expired) { m_sessionDidExpire = expired; }

    State state() const { return m_state; }
    // Tells every state observer, the request kept alive meanwhile.
    void setState(State state);

    using StateObserver = std::function<void(FBRequest&)>;
    using ObservationToken = std::uint64_t;
    ObservationToken addStateObserver(StateObserver observer);
    // Safe inside an observer.
    void removeStateObserver(ObservationToken token);

private:
    std::weak_ptr<FBRequestDelegate> m_delegate;
    std::string m_url;
    std::string m_httpMethod;
    plat::Dictionary m_params;
    std::optional<plat::Error> m_error;
    bool m_sessionDidExpire { false };
    State m_state { State::Made };
    std::vector<std::pair<ObservationToken, StateObserver>> m_stateObservers;
    ObservationToken m_nextToken { 1 };
};
