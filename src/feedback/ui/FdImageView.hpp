#pragma once

// A picture that lives at a web address (a person's avatar): a default image
// until the picture is there, the client's shared image cache when it holds
// the address, else one download that fills the cache.

#include "platform/core/Value.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {
class URLConnection;
}

class FdImageView : public plat::View {
public:
    static constexpr double kTimeoutInterval = 10;

    explicit FdImageView(const plat::Rect& frame = {});
    ~FdImageView() override;
    std::string className() const override { return "FdImageView"; }

    const std::optional<std::string>& URL() const { return m_url; }
    // Shows the cached picture for the address or fetches it. The same
    // address while its picture shows changes nothing; no address (or an
    // empty one) shows the default image.
    void setURL(std::optional<std::string> url);
    // Not redrawn until asked.
    const plat::Image& image() const { return m_image; }
    void setImage(plat::Image image);
    const plat::Image& defaultImage() const { return m_defaultImage; }
    void setDefaultImage(plat::Image image);

    // Starts a download of the current address.
    void reload();
    // Cancels a running download and drops what it received.
    void stopLoading();
    // The running download, if any.
    const std::shared_ptr<plat::URLConnection>& connection() const { return m_connection; }

    // The picture, or the default image while there is none, scaled into `rect`.
    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    class Download;
    void downloadFinished();
    void downloadFailed();
    void appendPayload(const plat::Data& data);

    std::optional<std::string> m_url;
    plat::Image m_image;
    plat::Image m_defaultImage;
    plat::Data m_payload;
    std::shared_ptr<Download> m_download;
    std::shared_ptr<plat::URLConnection> m_connection;
};
