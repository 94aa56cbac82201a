/*
 * Shows a picture fetched from a web address, with a default image until it arrives. setURL shows
 * the shared cache's copy when there is one, else calls reload. reload starts a connection whose
 * Download delegate passes received bytes, the finish and the failure back into the view. Bytes
 * pile up in m_payload, are decoded when loading finishes, then drawn and stored in the cache
 * under the current address. stopLoading runs before each new download and in the destructor, so
 * at most one download is live and Download's reference to the view stays valid.
 */
#include "src/feedback/ui/FdImageView.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/net/URLConnection.hpp"
#include "src/feedback/FdImageCache.hpp"

// Hears one connection for the view. The view cancels the connection before
// it lets go of this (a cancelled connection calls nothing more), so the
// reference back never dangles; callbacks leave it in place.
class FdImageView::Download : public plat::URLConnectionDelegate {
public:
    explicit Download(FdImageView& view)
        : m_view(view)
    {
    }
    // Chunks are appended in the order they arrive, so the payload is the whole response body by
    // the time loading finishes.
    void didReceiveData(plat::URLConnection&, const plat::Data& data) override { m_view.appendPayload(data); }
    void didFinishLoading(plat::URLConnection&) override { m_view.downloadFinished(); }
    void didFailWithError(plat::URLConnection&, const plat::Error&) override { m_view.downloadFailed(); }

private:
    FdImageView& m_view;
};

FdImageView::FdImageView(const plat::Rect& frame)
    : View(frame)
{
}

FdImageView::~FdImageView() { stopLoading(); }

void FdImageView::setURL(std::optional<std::string> url)
{
    // Returns early only when the address is unchanged and a picture already shows; the same
    // address with no picture (an earlier failed download) is fetched again.
    if (!m_image.isEmpty() && m_url == url)
        return;
    // Cancels any download for the old address before switching, so its late bytes cannot land
    // under the new one.
    stopLoading();
    m_url = std::move(url);
    if (!m_url || m_url->empty()) {
        // A badge reused for someone without a picture must not keep showing
        // the previous person's.
        if (!m_image.isEmpty()) {
            m_image = {};
            setNeedsDisplay();
        }
        return;
    }
    // On a cache hit the picture shows at once; on a miss the image is empty, so drawRect falls
    // back to the default until the download ends.
    m_image = FdImageCache::sharedInstance().imageForURL(*m_url).value_or(plat::Image {});
    setNeedsDisplay();
    if (m_image.isEmpty())
        reload();
}

void FdImageView::setImage(plat::Image image) { m_image = std::move(image); }

void FdImageView::setDefaultImage(plat::Image image)
{
    m_defaultImage = std::move(image);
    setNeedsDisplay();
}

void FdImageView::reload()
{
    if (!m_url)
        return;
    plat::URLRequest request;
    request.setURL(plat::URL::create(*m_url));
    request.setTimeoutInterval(kTimeoutInterval);
    // Cancels the previous connection before making the new Download, so only one delegate can
    // ever receive callbacks.
    stopLoading();
    m_download = std::make_shared<Download>(*this);
    m_connection = plat::URLConnection::create(request, m_download);
    // When no connection can be made, the shown image and payload are left as they were.
    if (!m_connection) {
        plat::logWarning("Unable to start download.");
        m_download.reset();
        return;
    }
    // Cleared only once a connection exists, so the default shows while the new picture loads.
    m_payload.clear();
    m_image = {};
}

void FdImageView::stopLoading()
{
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
    m_download.reset();
    m_payload.clear();
}

void FdImageView::appendPayload(const plat::Data& data) { m_payload.insert(m_payload.end(), data.begin(), data.end()); }

void FdImageView::downloadFinished()
{
    // Decodes from the complete payload before the connection and the buffer are released.
    std::optional<plat::Image> decoded = plat::Image::fromData(m_payload);
    // The connection keeps itself alive until this call returns.
    m_connection.reset();
    m_payload.clear();
    // A payload that does not decode, or decodes to an empty image, changes nothing: the default
    // stays and the cache is not written.
    if (decoded && !decoded->isEmpty()) {
        m_image = *decoded;
        setNeedsDisplay();
        if (m_url)
            FdImageCache::sharedInstance().setImage(*decoded, *m_url);
    }
}

void FdImageView::downloadFailed()
{
    // On failure nothing is retried and the cache is untouched; the default image keeps showing.
    m_connection.reset();
    m_payload.clear();
}

void FdImageView::drawRect(plat::GraphicsContext& context, const plat::Rect& rect)
{
    // Chosen on every draw, so setting or clearing m_image is enough once a redraw is requested.
    const plat::Image& shown = m_image.isEmpty() ? m_defaultImage : m_image;
    if (!shown.isEmpty())
        context.drawImageInRect(shown, rect);
}
