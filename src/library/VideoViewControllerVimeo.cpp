// The review screen's upload of a clip to Vimeo: sign-in, then the steps of
// the upload, each answered in JSON.
#include "src/library/VideoViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/NavigationController.hpp"
#include "src/camera/FramewickMoviePlayerViewController.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/signin/FtOAuthAuthentication.hpp"
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"
#include "src/http/json/JSONDecoder.hpp"
#include "src/library/SharingKeys.hpp"
#include "src/social/twitvid/TwitVid.hpp"

#include <charconv>

namespace {

// A reply is only read: looked at through views, never made a tree.
std::optional<JsonDocument> parseReply(const plat::Data& reply)
{
    // Decodes the raw reply bytes as JSON. A body that does not decode gives an empty optional,
    // and both readers below then treat every key as absent.
    return JSONDecoder().documentWithData(reply);
}

// Text of a reply field at a dotted key path ("ticket.id"), numbers written
// out; empty when absent.
std::string textAtKeyPath(const std::optional<JsonDocument>& reply, std::string_view path)
{
    // A reply that did not parse yields a default view, so the lookup falls through to the same
    // empty string an absent key gives.
    const JsonView value = reply ? reply->root().atKeyPath(path) : JsonView();
    if (auto text = value.stringValue())
        return *text;
    return {};
}

// Vimeo writes sizes as numbers or as decimal text.
std::optional<std::uint64_t> sizeAtKeyPath(const std::optional<JsonDocument>& reply, std::string_view path)
{
    // Decoding failure, an absent key and an unreadable value all give nullopt, so the quota check
    // cannot tell them apart.
    const JsonView value = reply ? reply->root().atKeyPath(path) : JsonView();
    if (!value.exists())
        return std::nullopt;
    if (auto text = value.stringValue()) {
        std::uint64_t size = 0;
        // from_chars must consume the whole text. "123" gives 123. "12a", "-5" or a value past the
        // uint64 range gives nullopt rather than a partial number.
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), size);
        if (error != std::errc() || end != text->data() + text->size())
            return std::nullopt;
        return size;
    }
    // Integer JSON of either signedness is read through unsignedValue. Floats, booleans and any
    // other type give nullopt.
    if (value.type() == plat::Value::Type::Int || value.type() == plat::Value::Type::UInt)
        return value.unsignedValue();
    return std::nullopt;
}

}

// Builds a fresh, unsigned OAuth 1 authentication on each call, signed with HMAC-SHA1 and the
// Vimeo consumer key and secret. The keychain restore and the sign-in screen both start from it.
std::shared_ptr<FtOAuthAuthentication> VideoViewController::authForVimeo()
{
    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", SharingKeys::kVimeoConsumerKey,
        SharingKeys::kVimeoConsumerSecret);
    auth->setServiceProvider(std::string("Vimeo"));
    auth->setCallback(std::string(kVimeoCallback));
    return auth;
}

void VideoViewController::restoreVimeoSignIn()
{
    // An auth already held is kept as is.
    if (m_signedAuth)
        return;
    auto auth = authForVimeo();
    // The new auth replaces nothing unless the keychain load succeeded and the result can
    // authorize, so a partial keychain item leaves the screen signed out.
    if (FtOAuthViewControllerTouch::authorizeFromKeychainForName(kVimeoKeychainItem, *auth) && auth->canAuthorize())
        m_signedAuth = auth;
}

// When already signed in, goes straight to the upload chain. Otherwise presents the OAuth sign-in
// screen, and its completion continues in vimeoSignInFinished.
void VideoViewController::uploadToVimeo()
{
    if (m_signedAuth)
        return startVimeoUpload();
    // Resolves a path against the Vimeo host registered with ServiceHosts, giving the
    // request-token, authorize and access-token endpoints.
    auto vimeo = [](std::string_view path) {
        return *plat::ServiceHosts::sharedInstance().url(plat::ServiceHosts::kVimeo, path);
    };
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    // The completion holds only a weak reference, so a screen released before sign-in ends is not
    // revived and the result is dropped.
    std::weak_ptr<VideoViewController> weakSelf = self;
    auto signIn = FtOAuthViewControllerTouch::create(std::string(), std::nullopt, vimeo("/oauth/request_token"),
        vimeo("/oauth/authorize?permission=write"), vimeo("/oauth/access_token"), authForVimeo(),
        std::string(kVimeoKeychainItem), self,
        [weakSelf](FtOAuthViewControllerTouch& screen, const std::shared_ptr<FtOAuthAuthentication>& auth,
            const std::optional<plat::Error>& error) {
            if (auto me = weakSelf.lock())
                me->vimeoSignInFinished(screen, auth, error);
        });
    // When the sign-in screen cannot be created, nothing is shown and no upload starts.
    if (!signIn)
        return;
    signIn->setTitle(std::string("Login to Vimeo"));
    presentViewController(signIn, true);
}

void VideoViewController::vimeoSignInFinished(FtOAuthViewControllerTouch& signIn,
    const std::shared_ptr<FtOAuthAuthentication>& auth, const std::optional<plat::Error>& error)
{
    // Keeps this screen alive for the rest of the method, whatever dismissing the sign-in screen
    // releases.
    auto keepAlive = shared_from_this();
    signIn.dismissViewControllerAnimated(true);
    // An error or a missing auth ends with the generic alert. m_signedAuth keeps its earlier value
    // and no upload starts.
    if (error || !auth) {
        showAlert("Error", kVimeoGenericError, error);
        return;
    }
    // Stored before the upload so each later step can sign its request with it.
    m_signedAuth = auth;
    startVimeoUpload();
}

// Runs the steps as a chain. getQuota leads to getTicket, then the streamed PUT, then complete,
// setTitle and setDescription. Each handler issues the next request, and any failure goes to
// handleVimeoError.
void VideoViewController::startVimeoUpload()
{
    setUploading(true);
    // The one background task is threaded through every step. The success path, the quota alert or
    // handleVimeoError ends it.
    const auto task = beginBackgroundUpload();
    sendVimeoMethod(task, "vimeo.videos.upload.getQuota", &VideoViewController::vimeoQuotaReceived);
}

// Shared sender for every step. It signs the request, attaches an optional streamed body, starts
// the fetch, and on success calls the member function pointer `next` with the task and the reply
// bytes.
void VideoViewController::sendVimeoStep(plat::Application::BackgroundTaskIdentifier task, plat::URLRequest request,
    VimeoStep next, std::shared_ptr<plat::InputStream> body)
{
    // sendVimeoMethod leaves the URL unset when the host lookup fails. That case, like a missing
    // auth, ends the chain at once with the generic error.
    if (!m_signedAuth || !request.url()) {
        handleVimeoError(task, std::nullopt);
        return;
    }
    // Callers hand over a finished request, so the signature covers its final URL, method and
    // headers.
    m_signedAuth->authorizeRequest(request);
    auto fetcher = FtHTTPFetcher::fetcherWithRequest(request);
    if (body)
        fetcher->setPostStream(std::move(body));
    // Kept so vimeoFileSent can log the last status code and so every ending path can drop it.
    m_vimeoFetcher = fetcher;
    // The strong capture keeps the screen alive until the fetch reports back.
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    const bool started = fetcher->beginFetchWithDelegate(self,
        [self, task, next](FtHTTPFetcher& finished, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error) {
            // The next step replaces the screen's fetcher: keep this one until it has returned.
            auto hold = finished.shared_from_this();
            // A transport error ends the chain. Nothing is passed to the next step.
            if (error) {
                self->handleVimeoError(task, std::nullopt, error);
                plat::logErrorf("error %s", error->localizedDescription().c_str());
                return;
            }
            ((*self).*next)(task, data.value_or(plat::Data()));
        });
    // A fetch that refuses to start ends the chain with the generic error.
    if (!started)
        handleVimeoError(task, std::nullopt);
}

// Calls the REST v2 API. Whatever follows the method name, such as "&upload_method=streaming",
// goes into the query unchanged, so callers percent-encode their own values.
void VideoViewController::sendVimeoMethod(plat::Application::BackgroundTaskIdentifier task, const std::string& method,
    VimeoStep next)
{
    auto url = plat::ServiceHosts::sharedInstance().url(plat::ServiceHosts::kVimeo,
        "/api/rest/v2?format=json&method=" + method);
    plat::URLRequest request;
    if (url)
        request.setURL(*url);
    sendVimeoStep(task, std::move(request), next);
}

// First step: compares the account's upload space with the local clip size before sending
// anything.
void VideoViewController::vimeoQuotaReceived(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply)
{
    const auto max = sizeAtKeyPath(parseReply(reply), "user.upload_space.max");
    std::error_code sizeError;
    const std::uint64_t size = std::filesystem::file_size(m_videoFilePath, sizeError);
    // A missing quota field or an unreadable local file ends the chain with the generic error.
    if (!max || sizeError) {
        handleVimeoError(task, std::nullopt);
        return;
    }
    // Refuses the upload before it starts. For example, a max of 500000000 against a
    // 600000000-byte file gives the quota alert. The teardown matches handleVimeoError but uses
    // its own message.
    if (size > *max) {
        showAlert("Error",
            "Framewick could not upload your video to Vimeo.  Please check your Vimeo quota and try again later");
        m_vimeoFetcher.reset();
        setUploading(false);
        endBackgroundUpload(task);
        return;
    }
    // Asks for a streaming ticket, which carries the endpoint that receives the file.
    sendVimeoMethod(task, "vimeo.videos.upload.getTicket&upload_method=streaming", &VideoViewController::vimeoTicketReceived);
}

void VideoViewController::vimeoTicketReceived(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply)
{
    const auto parsed = parseReply(reply);
    const auto endpoint = textAtKeyPath(parsed, "ticket.endpoint");
    const auto ticket = textAtKeyPath(parsed, "ticket.id");
    // Stored for the complete call, which runs in a later callback.
    m_currentTicketID = ticket;
    auto endpointURL = plat::URL::create(endpoint);
    std::error_code sizeError;
    const std::uint64_t size = std::filesystem::file_size(m_videoFilePath, sizeError);
    // No stream is opened for a file whose size could not be read, since that size becomes
    // Content-Length.
    auto body = sizeError ? nullptr : plat::InputStream::createWithFile(m_videoFilePath);
    // A missing endpoint, ticket id, parsable URL or file stream ends the chain before any bytes
    // are sent.
    if (endpoint.empty() || ticket.empty() || !endpointURL || !body) {
        handleVimeoError(task, std::nullopt);
        return;
    }
    // The file goes up as a stream: a clip need not fit in memory.
    plat::URLRequest put;
    put.setURL(*endpointURL);
    put.setHTTPMethod("PUT");
    put.setValue(std::to_string(size), "Content-Length");
    put.setValue(std::string("video/mp4"), "Content-Type");
    // The PUT also passes through sendVimeoStep, so it is signed like the API calls.
    sendVimeoStep(task, std::move(put), &VideoViewController::vimeoFileSent, std::move(body));
}

void VideoViewController::vimeoFileSent(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply)
{
    // The PUT reply is only logged with the fetcher's status code. The chain goes on to complete
    // whatever it says.
    plat::logf("completed upload, now the rest state %i, %s", m_vimeoFetcher ? m_vimeoFetcher->statusCode() : 0,
        std::string(reply.begin(), reply.end()).c_str());
    // The ticket id is percent-encoded into the query, and the file name is fixed.
    sendVimeoMethod(task,
        plat::format("vimeo.videos.upload.complete&ticket_id=%s&filename=%s",
            plat::percentEncodeUnreserved(m_currentTicketID.value_or("")).c_str(), "movie.mov"),
        &VideoViewController::vimeoUploadCompleted);
}

void VideoViewController::vimeoUploadCompleted(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply)
{
    plat::logf("result %s", std::string(reply.begin(), reply.end()).c_str());
    // The complete call answers with the new video's id under ticket.video_id.
    const auto videoID = textAtKeyPath(parseReply(reply), "ticket.video_id");
    // Kept for the description step, which runs in a later callback.
    m_currentVideoID = videoID;
    // Without an id, neither the title nor the description can be set, so the chain ends here.
    if (videoID.empty()) {
        handleVimeoError(task, std::nullopt);
        return;
    }
    sendVimeoMethod(task,
        plat::format("vimeo.videos.setTitle&video_id=%s&title=Framewick", plat::percentEncodeUnreserved(videoID).c_str()),
        &VideoViewController::vimeoTitleSet);
}

void VideoViewController::vimeoTitleSet(plat::Application::BackgroundTaskIdentifier task, const plat::Data&)
{
    // The setTitle reply is not read. The description text is percent-encoded like the id.
    sendVimeoMethod(task,
        plat::format("vimeo.videos.setDescription&video_id=%s&description=%s",
            plat::percentEncodeUnreserved(m_currentVideoID.value_or("")).c_str(),
            plat::percentEncodeUnreserved("Video created with Framewick for iOS.").c_str()),
        &VideoViewController::vimeoDescriptionSet);
}

void VideoViewController::vimeoDescriptionSet(plat::Application::BackgroundTaskIdentifier task, const plat::Data&)
{
    // Keeps this screen alive while the navigation controller pops it.
    auto keepAlive = shared_from_this();
    showAlert("Upload complete", "Your movie was uploaded to Vimeo.");
    m_vimeoFetcher.reset();
    setUploading(false);
    // Leaves the review screen only when it sits in a navigation stack.
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    // The background task ends last, after the UI is reset.
    endBackgroundUpload(task);
}

void VideoViewController::handleVimeoError(plat::Application::BackgroundTaskIdentifier task,
    const std::optional<std::string>& text, const std::optional<plat::Error>& cause)
{
    // Common teardown for any failed step. The text defaults to the generic message, and the cause
    // is passed on to the alert.
    showAlert("Error", text.value_or(kVimeoGenericError), cause);
    m_vimeoFetcher.reset();
    setUploading(false);
    endBackgroundUpload(task);
}
