/*
 * Builds and runs calls of the video host. Static helpers make request ids and endpoint URLs. The
 * factories create a TVRequest that is the weak delegate of its own TVConnection; for pictures
 * they first write a scaled, upright JPEG to the temporary directory. start() keeps the request
 * alive through m_selfHold and opens the connection. The connection callbacks copy the progress
 * figures and turn the final reply into a success or an error for the request's delegate. stop()
 * then closes the connection, deletes any temporary file and drops the hold.
 */
#include "src/social/twitvid/TVRequest.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/ExifOrientation.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/JpegCodec.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "src/social/twitvid/TwitVid.hpp"

#include <cmath>
#include <ctime>
#include <mutex>
#include <numbers>
#include <random>

namespace {

// sequence() and seedSequence() share one generator, so this mutex serializes them.
std::mutex sequenceMutex;

std::mt19937& sequenceGenerator()
{
    // Seeded once from the time in whole seconds, as the ids only need to
    // differ between calls, not to be secret.
    static std::mt19937 generator(static_cast<unsigned>(std::time(nullptr)));
    return generator;
}

constexpr int kLargestPictureSide = 640;
constexpr double kPictureQuality = 0.9;

}

// Each of the eight characters first draws a kind, 0 to 2, and then a value of that kind. For
// example, kinds 1, 0, 2 give a lowercase letter, a digit and an uppercase letter.
std::string TVRequest::sequence()
{
    std::lock_guard lock(sequenceMutex);
    auto& generator = sequenceGenerator();
    std::string id;
    for (int index = 0; index < 8; ++index) {
        // Kind 0 falls to the else branch. It yields generator() % 9, so the digit 9 never
        // appears.
        unsigned kind = generator() % 3;
        if (kind == 1)
            id += static_cast<char>('a' + generator() % 26);
        else if (kind == 2)
            id += static_cast<char>('A' + generator() % 26);
        else
            id += std::to_string(generator() % 9);
    }
    return id;
}

void TVRequest::seedSequence(unsigned seed)
{
    std::lock_guard lock(sequenceMutex);
    sequenceGenerator().seed(seed);
}

plat::URL TVRequest::endpointURL(const std::string& callName, bool secure, bool feed)
{
    using plat::ServiceHosts;
    // Feed and secure pick one of four services. For example, feed with secure false gives
    // kTwitVidFeed.
    const char* service = feed ? (secure ? ServiceHosts::kTwitVidFeedSecure : ServiceHosts::kTwitVidFeed)
                               : (secure ? ServiceHosts::kTwitVidUploadSecure : ServiceHosts::kTwitVidUpload);
    // Only this one call name is renamed. Every other name is used as the path unchanged.
    std::string path = callName == "getAccountInfo" ? "authenticate" : callName;
    // Every service named here has a public host, so there is always a URL.
    return *ServiceHosts::sharedInstance().url(service, "/api/" + path);
}

std::shared_ptr<TVRequest> TVRequest::create(std::string callName, plat::Dictionary params, bool secure, bool feed)
{
    // Token is private, so code outside the class can only get a request through these factories.
    auto request = std::make_shared<TVRequest>(Token {}, std::move(callName), std::move(params), secure, feed);
    // The delegate is set once the shared_ptr exists, because a weak_ptr to the request cannot be
    // made inside its constructor. It is weak because the request already owns the connection.
    request->m_connection->setDelegate(std::weak_ptr<TVConnectionDelegate>(request));
    return request;
}

std::shared_ptr<TVRequest> TVRequest::createWithMovie(std::string callName, plat::Dictionary params,
    const std::string& moviePath, std::uint64_t offset)
{
    // Movie and picture uploads always go to the plain upload endpoint: not secure and not feed.
    auto request = create(std::move(callName), std::move(params), false);
    request->m_connection->setMediaWithFileAtPath(moviePath, TVConnection::kMovie, offset);
    return request;
}

std::shared_ptr<TVRequest> TVRequest::createWithImage(std::string callName, plat::Dictionary params,
    const std::string& imagePath)
{
    auto request = create(std::move(callName), std::move(params), false);
    // The process id and the unique request id keep the temporary names of concurrent uploads
    // apart.
    auto scaledPath = plat::temporaryDirectory() / (TwitVid::processID() + "-" + request->m_requestID + ".jpg");
    // A picture that cannot be scaled leaves no file: the call then fails
    // with the media error before anything is sent.
    if (!resizeImageFromFileAtPath(imagePath, scaledPath))
        plat::logWarningf("TwitVid: cannot prepare the picture %s", imagePath.c_str());
    // The path is recorded even when scaling failed, so cleanup() removes whatever is there.
    request->m_tmpFilePath = scaledPath;
    request->m_connection->setMediaWithFileAtPath(scaledPath.string(), TVConnection::kPicture, 0);
    return request;
}

TVRequest::TVRequest(Token, std::string callName, plat::Dictionary params, bool secure, bool feed)
    : m_callName(std::move(callName))
    , m_callParams(std::move(params))
    , m_requestID(sequence())
    , m_secure(secure)
    , m_feed(feed)
{
    // The request id also serves as the connection id.
    m_connection = TVConnection::create(endpointURL(m_callName, secure, feed), m_requestID, m_callParams);
    if (feed)
        m_connection->setSendLength(true);
}

TVRequest::~TVRequest()
{
    // A request destroyed in mid-call deletes its file and closes the connection without telling
    // its delegate.
    if (m_running) {
        cleanup();
        m_connection->close();
    }
}

void TVRequest::start()
{
    // A second start while running is ignored. After a finish, start sends the call again with
    // fresh counters.
    if (m_running)
        return;
    m_startDate = plat::Date::now();
    m_running = true;
    m_selfHold = shared_from_this();
    m_bytesSent = m_totalBytesSent = m_bytesExpectedToSend = m_totalBytesExpectedToSend = 0;
    m_bytesReceived = m_bytesExpectedToReceive = 0;
    m_connection->open();
}

void TVRequest::stop()
{
    if (m_running)
        finish();
}

void TVRequest::finish()
{
    cleanup();
    m_running = false;
    m_connection->close();
    // Letting go of the hold may end this object: nothing may follow it.
    auto hold = std::move(m_selfHold);
}

void TVRequest::cleanup()
{
    if (m_tmpFilePath) {
        std::error_code ignored;
        // The error_code overload keeps a missing file from throwing.
        std::filesystem::remove(*m_tmpFilePath, ignored);
    }
}

void TVRequest::connectionDidFinishLoading(TVConnection& connection)
{
    // Holds the request across the delegate calls and stop(). Otherwise dropping m_selfHold in
    // finish() could destroy it while this method still runs.
    auto self = shared_from_this();
    auto delegate = m_delegate.lock();
    int status = static_cast<int>(connection.httpResponse().get("statusCode").integerValue());
    if (status != 200) {
        if (delegate)
            delegate->requestDidFailWithError(*this, TVHTTPStatusError(status));
    } else {
        m_response = connection.response();
        auto stat = m_response.get("stat").stringValue();
        // A 200 reply ends one of three ways: "ok" succeeds; "fail" with an error record reports
        // that error; anything else, including "fail" without a record, reports Bad Response.
        if (stat == "ok") {
            if (delegate)
                delegate->requestDidReceiveResponse(*this, m_response);
        } else {
            auto replyError = stat == "fail" ? TVReplyError(m_response) : std::nullopt;
            if (delegate)
                delegate->requestDidFailWithError(*this, replyError.value_or(TVBadResponseError()));
        }
    }
    // stop() comes after the delegate call, so the delegate still sees isRunning() true and the
    // response set.
    stop();
}

void TVRequest::connectionDidFailWithError(TVConnection&, const plat::Error& error)
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->requestDidFailWithError(*this, error);
    stop();
}

void TVRequest::connectionDidSendBytes(TVConnection&, std::uint64_t, std::uint64_t sessionBytesWritten,
    std::uint64_t totalBytesWritten, std::uint64_t bytesExpectedToWrite, std::uint64_t totalBytesExpectedToWrite)
{
    auto self = shared_from_this();
    // The per-event byte count is dropped; the session count is what bytesSent() reports.
    m_bytesSent = sessionBytesWritten;
    m_totalBytesSent = totalBytesWritten;
    m_bytesExpectedToSend = bytesExpectedToWrite;
    m_totalBytesExpectedToSend = totalBytesExpectedToWrite;
    if (auto delegate = m_delegate.lock())
        delegate->requestDidSendBytes(*this, m_bytesSent, m_totalBytesSent, m_bytesExpectedToSend, m_totalBytesExpectedToSend);
}

void TVRequest::connectionDidReceiveBytes(TVConnection&, std::uint64_t, std::uint64_t totalBytesReceived,
    std::uint64_t totalBytesExpectedToReceive)
{
    auto self = shared_from_this();
    m_bytesReceived = totalBytesReceived;
    m_bytesExpectedToReceive = totalBytesExpectedToReceive;
    if (auto delegate = m_delegate.lock())
        delegate->requestDidReceiveBytes(*this, m_bytesReceived, m_bytesExpectedToReceive);
}

bool TVRequest::resizeImageFromFileAtPath(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    auto bytes = plat::readFile(source);
    if (!bytes)
        return false;
    // JPEGs go through the orientation-aware decoder; other formats are read with fromData.
    std::optional<plat::Image> image = plat::JpegCodec::isJpeg(*bytes) ? plat::decodeJpegWithOrientation(*bytes)
                                                                       : plat::Image::fromData(*bytes);
    if (!image || image->isEmpty())
        return false;

    const double w = image->pixelWidth();
    const double h = image->pixelHeight();
    double targetWidth = w;
    double targetHeight = h;
    // Only pictures over 640 on a side shrink, keeping their aspect. For example, 1920x1080 gives
    // ratio 1.78 and a 640x360 target; 800x1200 gives ratio 0.667 and about 426.7x640. Smaller
    // pictures keep their size and a scale of 1.
    if (w > kLargestPictureSide || h > kLargestPictureSide) {
        double ratio = w / h;
        if (ratio > 1) {
            targetWidth = kLargestPictureSide;
            targetHeight = kLargestPictureSide / ratio;
        } else {
            targetHeight = kLargestPictureSide;
            targetWidth = kLargestPictureSide * ratio;
        }
    }
    // The aspect is kept, so this one factor suits the height as well.
    const double scale = targetWidth / w;

    // The turn that brings the stored pixels upright.
    using plat::ImageOrientation;
    constexpr double pi = std::numbers::pi;
    plat::AffineTransform transform;
    bool sideways = false;
    // Each case builds the turn or mirror in the stored w by h space. The four sideways cases mark
    // that width and height trade places on the canvas.
    switch (image->orientation()) {
    case ImageOrientation::Up: break;
    case ImageOrientation::Down: transform = transform.translated(w, h).rotated(pi); break;
    case ImageOrientation::Left:
        sideways = true;
        transform = transform.translated(0, w).rotated(3 * pi / 2);
        break;
    case ImageOrientation::Right:
        sideways = true;
        transform = transform.translated(h, 0).rotated(pi / 2);
        break;
    case ImageOrientation::UpMirrored: transform = transform.translated(w, 0).scaled(-1, 1); break;
    case ImageOrientation::DownMirrored: transform = transform.translated(0, h).scaled(1, -1); break;
    // The mirrored sideways pictures: a transpose for left, the transverse
    // for right (taking each other's turn would show them half a turn out).
    case ImageOrientation::LeftMirrored:
        sideways = true;
        transform = transform.scaled(-1, 1).rotated(pi / 2);
        break;
    case ImageOrientation::RightMirrored:
        sideways = true;
        transform = transform.translated(h, w).scaled(-1, 1).rotated(3 * pi / 2);
        break;
    }
    // For example, a stored 1920x1080 picture tagged Left or Right gets a 360x640 canvas.
    if (sideways)
        std::swap(targetWidth, targetHeight);

    // Rounding can reach 0 for a very thin picture: 3000x2 gives a height of 0.43. The floor of 1
    // keeps the canvas valid.
    int canvasWidth = std::max(1, static_cast<int>(std::lround(targetWidth)));
    int canvasHeight = std::max(1, static_cast<int>(std::lround(targetHeight)));
    plat::BitmapContext canvas(canvasWidth, canvasHeight);
    {
        // The canvas's own space is y-down; the picture is drawn the bitmap
        // way, so each branch flips back to y-up first.
        plat::GraphicsContext context(canvas.cairo());
        if (sideways) {
            context.scaleCTM(-scale, scale);
            context.translateCTM(-h, 0);
        } else {
            context.scaleCTM(scale, -scale);
            context.translateCTM(0, -h);
        }
        // The orientation transform is applied after the scale and flip, so the picture is turned
        // in its own pixel space before being scaled.
        context.concatCTM(transform);
        context.drawImage(plat::Rect { 0, 0, w, h }, *image);
    }
    auto jpeg = plat::JpegCodec::encode(canvas.makeImage(), kPictureQuality);
    // Returns false when encoding fails, or when the atomic write to the destination fails.
    return jpeg && plat::writeFileAtomically(destination, *jpeg);
}
