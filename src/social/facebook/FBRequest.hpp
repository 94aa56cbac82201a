#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLConnectionDelegate.hpp"
#include "platform/ui/BackgroundTasks.hpp"
#include "src/social/facebook/FBRequestDelegate.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One call of the Graph or REST interface over the URL connection: the
// parameters go into the URL (and, for "POST", into a multipart body that
// may carry files), the whole reply is read as JSON, and the delegate hears
// the outcome. The request holds a background task while it runs, so an
// upload goes on after the application leaves the foreground.
class FBRequest : public plat::URLConnectionDelegate, public std::enable_shared_from_this<FBRequest> {
public:
    enum class State : unsigned {
        Made = 0,
        Loading = 1,
        Finished = 2
    };

    static constexpr const char* kErrorDomain = "facebookErrDomain";
    // The service's own code for a failure without a code of its own.
    static constexpr std::int64_t kGenericErrorCode = 10000;
    // The service's code for an expired or revoked session.
    static constexpr std::int64_t kSessionExpiredErrorCode = 190;
    static constexpr const char* kStringBoundary = "9f0ahKnu7hEPoMgmXcaoUaYePuANiqSHKybd0c8r";
    static constexpr const char* kUserAgent = "FacebookConnect";
    static constexpr double kTimeoutInterval = 180;
    static constexpr const char* kUploadSucceededNotice = "Upload to Facebook Succeeded";
    static constexpr const char* kUploadFailedNotice = "Upload to Facebook Failed";

    FBRequest(plat::Dictionary params, std::string httpMethod, std::weak_ptr<FBRequestDelegate> delegate,
        std::string url);
    // A request not yet started, with no connection and no reply.
    static std::shared_ptr<FBRequest> getRequestWithParams(plat::Dictionary params, std::string httpMethod,
        std::weak_ptr<FBRequestDelegate> delegate, std::string url);
    // A running connection is cancelled: its delegate hears nothing more.
    ~FBRequest() override;
    FBRequest(const FBRequest&) = delete;
    FBRequest& operator=(const FBRequest&) = delete;

    // `baseURL` with the text parameters as a query ("?" or, when the base
    // has a query already, "&"); values escaped, names as they are. Files
    // never travel in a URL.
    static std::string serializeURL(std::string_view baseURL, const plat::Dictionary& params,
        std::string_view httpMethod = "GET");
    static plat::Error formError(std::int64_t code, plat::Dictionary userInfo);

    // Starts the request; called once, by the session that made it. Virtual
    // so that tests may record requests instead of sending them.
    virtual void connect();

    // The multipart body: every text parameter, then every file (raw data,
    // or an image sent as PNG). The fixed boundary never closes with "--".
    plat::Data generatePostBody() const;
    // The reply's result (a dictionary, an array, or the text itself), or
    // nullopt; `error` receives the error the reply holds, if any.
    std::optional<plat::Value> parseJsonResponse(const plat::Data& data, std::optional<plat::Error>& error) const;

    std::shared_ptr<FBRequestDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<FBRequestDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& url() const { return m_url; }
    const std::string& httpMethod() const { return m_httpMethod; }
    const plat::Dictionary& params() const { return m_params; }
    plat::Dictionary& params() { return m_params; }
    // Pictures sent as PNG files after the other parameters, named by their key.
    void setImageParameter(std::string name, plat::Image image);
    const std::vector<std::pair<std::string, plat::Image>>& imageParams() const { return m_imageParams; }
    const std::optional<plat::Error>& error() const { return m_error; }
    void setError(std::optional<plat::Error> error) { m_error = std::move(error); }
    // Set when a reply said the session has expired.
    bool sessionDidExpire() const { return m_sessionDidExpire; }
    void setSessionDidExpire(bool expired) { m_sessionDidExpire = expired; }
    const std::shared_ptr<plat::URLConnection>& connection() const { return m_connection; }
    const std::optional<plat::Data>& responseText() const { return m_responseText; }
    bool loading() const { return m_connection != nullptr; }
    plat::BackgroundTasks::Identifier backgroundTask() const { return m_backgroundTask; }
    // Whether the request sends a file, and so posts a notice when it ends.
    bool sendsFile() const;

    State state() const { return m_state; }
    // Tells every state observer, the request kept alive meanwhile.
    void setState(State state);

    using StateObserver = std::function<void(FBRequest&)>;
    using ObservationToken = std::uint64_t;
    ObservationToken addStateObserver(StateObserver observer);
    // Safe inside an observer.
    void removeStateObserver(ObservationToken token);

    void didReceiveResponse(plat::URLConnection&, const std::shared_ptr<plat::URLResponse>& response) override;
    void didReceiveData(plat::URLConnection&, const plat::Data& data) override;
    void didFinishLoading(plat::URLConnection&) override;
    void didFailWithError(plat::URLConnection&, const plat::Error& error) override;

protected:
    void failWithError(const plat::Error& error);
    void handleResponseData(const plat::Data& data);

private:
    void finish(bool succeeded);
    void endBackgroundTask();

    std::weak_ptr<FBRequestDelegate> m_delegate;
    std::string m_url;
    std::string m_httpMethod;
    plat::Dictionary m_params;
    std::vector<std::pair<std::string, plat::Image>> m_imageParams;
    std::shared_ptr<plat::URLConnection> m_connection;
    std::optional<plat::Data> m_responseText;
    int m_responseStatus { 0 };
    std::optional<plat::Error> m_error;
    bool m_sessionDidExpire { false };
    State m_state { State::Made };
    plat::BackgroundTasks::Identifier m_backgroundTask { plat::BackgroundTasks::kInvalid };
    std::vector<std::pair<ObservationToken, StateObserver>> m_stateObservers;
    ObservationToken m_nextToken { 1 };
};
