/*
 * Declares what the engine hears about one connection and the wrapper that turns platform
 * connection callbacks into those calls. The platform calls the wrapper's
 * plat::URLConnectionDelegate overrides, and the wrapper forwards each one, with itself as
 * argument, to its TandleTwitterConnectionDelegate. The wrapper only stores reply bytes. Its
 * delegate fills and clears the buffer through appendData and resetDataLength, and the wrapper
 * never changes m_data itself. Instances come only from create, so each one is owned by a
 * shared_ptr, as the shared_from_this calls in its callbacks require.
 */
#pragma once

#include "platform/core/Value.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLConnectionDelegate.hpp"
#include "src/social/twitter/TandleTwitterTypes.hpp"

#include <memory>
#include <optional>
#include <string>

// The delegate interface below takes the connection by reference before the class is defined.
class TandleTwitterHTTPURLConnection;

// What the engine hears of one of its connections.
class TandleTwitterConnectionDelegate {
public:
    // Every hook has a default that does nothing, so a delegate overrides only the events it
    // needs.
    virtual ~TandleTwitterConnectionDelegate() = default;
    // True when the delegate answers the challenge through its sender.
    virtual bool connectionDidReceiveAuthenticationChallenge(TandleTwitterHTTPURLConnection&,
        const std::shared_ptr<plat::AuthenticationChallenge>&)
    {
        // By default the challenge is not answered here.
        return false;
    }
    virtual void connectionDidReceiveResponse(TandleTwitterHTTPURLConnection&, const std::shared_ptr<plat::URLResponse>&) { }
    virtual void connectionDidReceiveData(TandleTwitterHTTPURLConnection&, const plat::Data&) { }
    virtual void connectionDidFailWithError(TandleTwitterHTTPURLConnection&, const plat::Error&) { }
    virtual void connectionDidFinishLoading(TandleTwitterHTTPURLConnection&) { }
};

// One API call on the wire: the platform connection (started when made),
// the reply bytes so far, a fresh UUID as identifier and the two types.
class TandleTwitterHTTPURLConnection : public plat::URLConnectionDelegate,
                                       public std::enable_shared_from_this<TandleTwitterHTTPURLConnection> {
public:
    // Null when the platform cannot make a connection for the request.
    static std::shared_ptr<TandleTwitterHTTPURLConnection> create(const plat::URLRequest& request,
        std::weak_ptr<TandleTwitterConnectionDelegate> delegate, TandleTwitterRequestType requestType,
        TandleTwitterResponseType responseType);

    void cancel();
    // Empties the buffer, so the next appendData starts again from zero bytes.
    void resetDataLength() { m_data.clear(); }
    // Bytes are added in the order the chunks arrive, after any already held.
    void appendData(const plat::Data& data) { m_data.insert(m_data.end(), data.begin(), data.end()); }

    // This is the key by which the engine's connection table and its delegate refer to this call.
    const std::string& identifier() const { return m_identifier; }
    const plat::Data& data() const { return m_data; }
    // Empty when the request carried no URL.
    const std::optional<plat::URL>& URL() const { return m_url; }
    TandleTwitterRequestType requestType() const { return m_requestType; }
    TandleTwitterResponseType responseType() const { return m_responseType; }
    std::string description() const;

    bool didReceiveAuthenticationChallenge(plat::URLConnection&,
        const std::shared_ptr<plat::AuthenticationChallenge>& challenge) override;
    void didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& response) override;
    void didReceiveData(plat::URLConnection&, const plat::Data& data) override;
    void didFailWithError(plat::URLConnection&, const plat::Error& error) override;
    void didFinishLoading(plat::URLConnection&) override;

private:
    // Private so that create is the only way to make one, which guarantees shared ownership before
    // any callback.
    TandleTwitterHTTPURLConnection(std::weak_ptr<TandleTwitterConnectionDelegate> delegate,
        TandleTwitterRequestType requestType, TandleTwitterResponseType responseType,
        std::optional<plat::URL> url);

    // Set by create; when the platform makes no connection, create discards the wrapper, so a live
    // object always holds one.
    std::shared_ptr<plat::URLConnection> m_connection;
    // Weak, because the engine owns its connections through its table; a strong pointer back would
    // keep both alive.
    std::weak_ptr<TandleTwitterConnectionDelegate> m_delegate;
    plat::Data m_data;
    std::string m_identifier;
    TandleTwitterRequestType m_requestType;
    TandleTwitterResponseType m_responseType;
    std::optional<plat::URL> m_url;
};
