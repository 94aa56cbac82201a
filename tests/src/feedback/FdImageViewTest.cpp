/*
 * Tests FdImageView, which shows a picture fetched from a URL over a connection and shares results
 * through the process-wide FdImageCache, flushed before and after each test. A loopback HTTP test
 * server serves 4×4 PNGs told apart by their red level. Each view is 50×50 with a blue 2×2
 * default; image() stays empty while the default shows, and connection() is null once no download
 * is open, which settled() waits for.
 */
#include "src/feedback/ui/FdImageView.hpp"

#include "platform/net/URLConnection.hpp"
#include "platform/ui/Compositor.hpp"
#include "src/feedback/FdImageCache.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using lctest::HttpTestReply;
using lctest::HttpTestServer;

// A one-colour PNG, told apart by its red level.
std::string pngOfRed(std::uint8_t red)
{
    plat::Data pixels;
    for (int i = 0; i < 4 * 4; ++i)
        pixels.insert(pixels.end(), { red, 40, 80, 255 });
    auto png = plat::Image(4, 4, plat::PixelLayout::RGBA, pixels).pngRepresentation();
    return std::string(png->begin(), png->end());
}

HttpTestReply pngReply(std::uint8_t red) { return HttpTestReply::text(pngOfRed(red), 200, "image/png"); }

plat::Image defaultPicture()
{
    plat::Data pixels(2 * 2 * 4, 0);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        pixels[i + 2] = pixels[i + 3] = 255;
    return plat::Image(2, 2, plat::PixelLayout::RGBA, pixels);
}

// A loopback port nobody listens on.
std::uint16_t closedPort()
{
    // Binding to port 0 lets the system pick a free port; closing the socket right after leaves
    // nothing listening there, so a connection to it is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class FdImageViewTest : public testing::Test {
protected:
    void SetUp() override { FdImageCache::sharedInstance().flush(); }
    void TearDown() override { FdImageCache::sharedInstance().flush(); }

    std::shared_ptr<FdImageView> makeView()
    {
        auto view = std::make_shared<FdImageView>(plat::Rect { 0, 0, 50, 50 });
        view->setDefaultImage(defaultPicture());
        return view;
    }

    static bool settled(const FdImageView& view)
    {
        return lctest::pumpUntil([&] { return !view.connection(); });
    }
    // -1 marks an empty image, a value no red level can take.
    static int redOf(const plat::Image& image) { return image.isEmpty() ? -1 : image.pixelAt(0, 0).red; }
};

TEST_F(FdImageViewTest, OneDownloadServesTwoViewsOfOneAddress)
{
    HttpTestServer server;
    server.route("/a.png", [](const auto&) { return pngReply(200); });
    const std::string address = server.url("/a.png");

    auto first = makeView();
    first->setURL(address);
    ASSERT_TRUE(first->connection());
    // The request carries a timeout interval of 10.
    EXPECT_EQ(first->connection()->originalRequest().timeoutInterval(), 10);
    EXPECT_TRUE(first->image().isEmpty()) << "the default shows while loading";
    ASSERT_TRUE(settled(*first));
    EXPECT_EQ(redOf(first->image()), 200);
    EXPECT_EQ(redOf(FdImageCache::sharedInstance().imageForURL(address).value_or(plat::Image {})), 200);

    // The same address again on the same view, and on a second view.
    first->setURL(address);
    EXPECT_FALSE(first->connection());
    auto second = makeView();
    second->setURL(address);
    EXPECT_FALSE(second->connection());
    EXPECT_EQ(redOf(second->image()), 200);
    EXPECT_EQ(server.requestCount(), 1u);

    // Drawn scaled into the view.
    plat::Image shot = plat::Compositor::snapshot(*second, 1);
    EXPECT_EQ(shot.pixelAt(25, 25).red, 200);
}

TEST_F(FdImageViewTest, ACachedPictureShowsAtOnceWithoutARequest)
{
    HttpTestServer server;
    const std::string address = server.url("/cached.png");
    const std::string png = pngOfRed(90);
    // Seeds the cache with the decoded PNG for an address the server has no route for, so only the
    // cache can supply it.
    FdImageCache::sharedInstance().setImage(*plat::Image::fromData(plat::Data(png.begin(), png.end())), address);
    auto view = makeView();
    view->setURL(address);
    EXPECT_FALSE(view->connection());
    EXPECT_EQ(redOf(view->image()), 90);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FdImageViewTest, AFailedDownloadKeepsTheDefaultAndCachesNothing)
{
    HttpTestServer server;
    server.route("/text", [](const auto&) { return HttpTestReply::text("not a picture"); });
    server.route("/cut", [](const auto&) {
        HttpTestReply reply = pngReply(10);
        // Closing the reply after 60 bytes delivers a truncated PNG.
        reply.closeAfterBytes = 60;
        return reply;
    });
    server.route("/missing", [](const auto&) { return HttpTestReply::text("", 404); });
    const std::string addresses[] = {
        server.url("/text"),
        server.url("/cut"),
        server.url("/missing"),
        "http://127.0.0.1:" + std::to_string(closedPort()) + "/refused.png",
    };
    // A non-picture body, a truncated PNG, a 404 and a refused connection must each end with the
    // default showing, seen as blue 255 at the centre, and nothing cached.
    for (const std::string& address : addresses) {
        auto view = makeView();
        view->setURL(address);
        ASSERT_TRUE(settled(*view)) << address;
        EXPECT_TRUE(view->image().isEmpty()) << address;
        EXPECT_EQ(FdImageCache::sharedInstance().count(), 0u) << address;
        EXPECT_EQ(plat::Compositor::snapshot(*view, 1).pixelAt(25, 25).blue, 255) << "the default is drawn for " << address;
    }
}

TEST_F(FdImageViewTest, ANewAddressMidDownloadShowsOnlyTheNewPicture)
{
    HttpTestServer server;
    server.route("/slow.png", [](const auto&) {
        HttpTestReply reply;
        // The server never answers this path, so the first download stays open.
        reply.hang = true;
        return reply;
    });
    server.route("/new.png", [](const auto&) { return pngReply(150); });
    auto view = makeView();
    view->setURL(server.url("/slow.png"));
    // Waits until the server has the request, so the first connection is really in flight when the
    // address changes.
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == 1; }));
    auto firstDownload = view->connection();
    ASSERT_TRUE(firstDownload);

    // A new address replaces the open connection instead of waiting for it.
    view->setURL(server.url("/new.png"));
    EXPECT_NE(view->connection(), firstDownload);
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(redOf(view->image()), 150);
    EXPECT_EQ(*view->URL(), server.url("/new.png"));
    EXPECT_FALSE(FdImageCache::sharedInstance().imageForURL(server.url("/slow.png")));
    // Nothing more arrives from the first address.
    plat::RunLoop::main().runOnce(0.05);
    EXPECT_EQ(redOf(view->image()), 150);
}

TEST_F(FdImageViewTest, NoAddressShowsTheDefaultNotTheLastPersonsPicture)
{
    HttpTestServer server;
    server.route("/someone.png", [](const auto&) { return pngReply(220); });
    // Both an absent and an empty address count as no address; the cache is flushed each round so
    // the second round downloads again.
    for (std::optional<std::string> none : { std::optional<std::string>(), std::optional<std::string>("") }) {
        FdImageCache::sharedInstance().flush();
        auto view = makeView();
        view->setURL(server.url("/someone.png"));
        ASSERT_TRUE(settled(*view));
        ASSERT_EQ(redOf(view->image()), 220);
        const std::size_t requests = server.requestCount();

        // Clearing the address drops the earlier picture at once, starts no request and draws the
        // default.
        view->setURL(none);
        EXPECT_TRUE(view->image().isEmpty());
        EXPECT_FALSE(view->connection());
        EXPECT_EQ(server.requestCount(), requests);
        EXPECT_EQ(plat::Compositor::snapshot(*view, 1).pixelAt(25, 25).blue, 255);
    }
}

}
