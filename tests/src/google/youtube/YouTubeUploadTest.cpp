/*
 * Drives a resumable YouTube video upload end to end against a fake upload service on the
 * fixture's loopback server. A generated clip larger than 2 MiB is inserted as an upload entry.
 * FakeUploadService answers the initial POST with a session Location and writes each PUT's bytes
 * into a store file at its Content-Range offset. It cuts the second data PUT short and replies 308
 * until all announced bytes are committed, then 201 with a video entry. The test pumps the run
 * loop, advancing the virtual clock whenever a retry delay starts. It then checks the POST's
 * headers and XML, the Content-Range sequence, the stored bytes against the clip, and the parsed
 * reply.
 */
#include "tests/src/google/youtube/YouTubeTestSupport.hpp"

#include "platform/core/FileHandle.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdEntryYouTube.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/fetcher/FtHTTPUploadFetcher.hpp"
#include "src/google/xml/GdXMLDocument.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using yttest::Finished;
using yttest::YouTubeHostTest;

namespace fs = std::filesystem;

namespace {

constexpr const char* kUploadPath = "/resumable/feeds/api/users/default/uploads";
// 1 << 20 is 1,048,576; the test expects each full PUT to carry exactly this many bytes.
constexpr std::uint64_t kMiB = 1 << 20;

// Globals because instances are created through the class record, not by the test; written during
// parsing away from the main thread, hence atomic.
std::atomic<int> recordingParses { 0 };
std::atomic<bool> parsedOnMainThread { false };

// Stands in for the reply's video class and notes where it was parsed.
class RecordingVideoEntry : public GdEntryYouTubeVideo {
    GD_CLASS(RecordingVideoEntry)
protected:
    RecordingVideoEntry() = default;
    // Counts each parse and notes its thread, then defers to the base class so the entry still
    // gets its fields.
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override
    {
        ++recordingParses;
        parsedOnMainThread = plat::RunLoop::isMainThread();
        GdEntryYouTubeVideo::initWithXMLElement(element, parent);
    }
};
GD_CLASS_RECORD(RecordingVideoEntry, GdEntryYouTubeVideo, )

std::string videoEntryXML(const std::string& selfURL)
{
    // The self link's href is spliced in so the test can check it ends with the video id; the
    // processing state and two-second duration are what the test's last assertions read back.
    return "<?xml version='1.0' encoding='UTF-8'?>"
           "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:media='http://search.yahoo.com/mrss/' "
           "xmlns:yt='http://gdata.youtube.com/schemas/2007' xmlns:gd='http://schemas.google.com/g/2005' "
           "xmlns:app='http://www.w3.org/2007/app' gd:etag='W/\"CUMBQX47eCp7I2A9WhdQEk8.\"'>"
           "<id>tag:youtube.com,2008:video:Vd7Qm3xYbZ0</id>"
           "<category scheme='http://schemas.google.com/g/2005#kind' term='http://gdata.youtube.com/schemas/2007#video'/>"
           "<title>Harbour at dusk</title>"
           "<link rel='self' type='application/atom+xml' href='"
        + selfURL + "'/>"
                    "<app:control><yt:state name='processing'/></app:control>"
                    "<media:group><media:title type='plain'>Harbour at dusk</media:title><yt:videoid>Vd7Qm3xYbZ0</yt:videoid>"
                    "<yt:duration seconds='2'/></media:group>"
                    "</entry>";
}

// The upload service: the entry's POST gets a session Location; PUTs store
// their bytes at the offset of their Content-Range; an unfinished upload
// answers 308 with the Range held, the last chunk 201 and the video entry.
class FakeUploadService {
public:
    FakeUploadService(lctest::HttpTestServer& server, fs::path store)
        : m_server(server)
        , m_storePath(std::move(store))
    {
        // trunc empties the store on each construction, so bytes from an earlier run cannot match
        // the clip by accident; in and out together allow seeking writes.
        m_store.open(m_storePath, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        server.route(kUploadPath, [this](const HttpTestRequest& request) {
            std::lock_guard lock(m_mutex);
            initialRequests.push_back(request);
            // The total the client announces; a missing header gives 0, and then the end handler
            // never answers 201.
            m_fullLength = std::stoull(request.header("X-Upload-Content-Length").value_or("0"));
            return HttpTestReply::text("", 200).header("Location", m_server.url("/upload/session?upload_id=AEnB2U"));
        });
        // Three handlers for streamed PUTs: one on the head, one for each body piece, one at the
        // end.
        server.routeStreaming("/upload/session", {
                                                     [this](const HttpTestRequest& head) -> std::optional<std::size_t> {
                                                         std::lock_guard lock(m_mutex);
                                                         contentRanges.push_back(head.header("Content-Range").value_or(""));
                                                         unsigned long long first = 0;
                                                         m_putOffset.reset();
                                                         m_putWritten = 0;
                                                         if (std::sscanf(contentRanges.back().c_str(), "bytes %llu-", &first) == 1) {
                                                             m_putOffset = first;
                                                             // Returning a byte count cuts this PUT after that
                                                             // many body bytes. With dropPutNumber 2 and 300,000,
                                                             // the second data PUT stores only bytes 1,048,576 to
                                                             // 1,348,575.
                                                             if (++m_dataPuts == dropPutNumber)
                                                                 return dropAfterBytes;
                                                         }
                                                         return std::nullopt;
                                                     },
                                                     [this](const HttpTestRequest&, std::string_view piece) {
                                                         std::lock_guard lock(m_mutex);
                                                         if (!m_putOffset)
                                                             return;
                                                         // Pieces of one PUT are written in arrival order,
                                                         // each right after the previous one.
                                                         const std::uint64_t at = *m_putOffset + m_putWritten;
                                                         m_store.seekp(std::streamoff(at));
                                                         m_store.write(piece.data(), std::streamsize(piece.size()));
                                                         m_putWritten += piece.size();
                                                         // Bytes count as committed only if the PUT began at
                                                         // or before the committed end, so a range past a gap
                                                         // never advances it. For example, committed
                                                         // 1,048,576 plus a 300,000-byte piece from there
                                                         // gives 1,348,576.
                                                         if (*m_putOffset <= m_committed)
                                                             m_committed = std::max(m_committed, at + piece.size());
                                                     },
                                                     [this](const HttpTestRequest&) {
                                                         std::lock_guard lock(m_mutex);
                                                         m_store.flush();
                                                         // 201 only once the whole announced length is
                                                         // committed; anything short of that gets a 308.
                                                         if (m_fullLength > 0 && m_committed == m_fullLength)
                                                             return HttpTestReply::text(videoEntryXML(selfURL), 201, "application/atom+xml; charset=UTF-8");
                                                         HttpTestReply reply = HttpTestReply::text("", 308);
                                                         // Range is inclusive and left out before any byte is
                                                         // committed, which tells the client to start from 0.
                                                         if (m_committed > 0)
                                                             reply.header("Range", "bytes=0-" + std::to_string(m_committed - 1));
                                                         return reply;
                                                     },
                                                 });
    }
    // The server's routes use this object: they stop before it goes.
    ~FakeUploadService() { m_server.stop(); }

    // Both vectors are appended under m_mutex from the server's handlers; the test reads them only
    // after the pump ends.
    std::vector<HttpTestRequest> initialRequests;
    std::vector<std::string> contentRanges;
    // Data PUTs are counted from 1, so the default 0 cuts no PUT.
    int dropPutNumber { 0 };
    std::size_t dropAfterBytes { 0 };
    // Spliced into the 201 reply's entry; must be set before the upload starts.
    std::string selfURL;

private:
    lctest::HttpTestServer& m_server;
    std::mutex m_mutex;
    fs::path m_storePath;
    std::fstream m_store;
    std::uint64_t m_fullLength { 0 };
    // End of the contiguous run of stored bytes starting at byte 0.
    std::uint64_t m_committed { 0 };
    // Empty during a status query, so its body pieces are skipped.
    std::optional<std::uint64_t> m_putOffset;
    std::uint64_t m_putWritten { 0 };
    int m_dataPuts { 0 };
};

std::string fileContents(const fs::path& path)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The media group the review screen fills in.
std::shared_ptr<GdYouTubeMediaGroup> reviewMediaGroup()
{
    auto group = GdYouTubeMediaGroup::mediaGroup();
    group->setMediaTitle(GdTextConstruct::textConstructWithString<GdMediaTitle>("Harbour at dusk"));
    group->setMediaDescription(GdTextConstruct::textConstructWithString<GdMediaDescription>("Recorded with Lenscrest"));
    group->addMediaCategory(GdMediaCategory::mediaCategoryWithString("Film"));
    group->mediaCategories().front()->setScheme(std::string(kGdNamespaceYouTube) + "/categories.cat");
    group->setMediaKeywords(GdMediaKeywords::keywordsWithString("lenscrest, camera"));
    // Public, so the test then expects no yt:private element in the posted XML.
    group->setIsPrivate(false);
    return group;
}

class YouTubeUploadTest : public YouTubeHostTest { };

TEST_F(YouTubeUploadTest, ARecordedClipGoesUpInMebibyteChunksAndComesBackAsAVideoEntry)
{
    const fs::path clip = plat::documentsDirectory() / "Framewick1212183000.mp4";
    mediatest::TestMovie movie;
    movie.width = 480;
    movie.height = 360;
    movie.frames = 60;
    movie.framesPerSecond = 30;
    movie.audioBuffers = 88;
    movie.grainSeed = 7;
    ASSERT_TRUE(mediatest::writeTestMovie(clip, movie));
    const std::string clipBytes = fileContents(clip);
    // More than 2 MiB means at least a third chunk, so the cut second PUT is not the last and
    // leaves bytes to resume.
    ASSERT_GT(clipBytes.size(), 2 * kMiB) << "three chunks at least";

    FakeUploadService fake(server, fs::temp_directory_path() / "youtube-store.bin");
    // Cut the second data PUT after 300,000 of its bytes.
    fake.dropPutNumber = 2;
    fake.dropAfterBytes = 300'000;
    fake.selfURL = server.url("/feeds/api/users/default/uploads/Vd7Qm3xYbZ0");

    // Advanced by the pump below each time a retry delay starts, so retries do not wait in real
    // time.
    lctest::VirtualClock clock;
    auto service = makeService();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    service->setServiceUploadProgressSelector([&](GdServiceTicketBase&, std::uint64_t delivered, std::uint64_t total) {
        progress.emplace_back(delivered, total);
    });
    GdObject::Surrogates surrogates;
    // Parsed video replies are created as RecordingVideoEntry; the test later checks this with
    // dynamic_cast and with the parse counters.
    surrogates[&GdEntryYouTubeVideo::staticClass()] = &RecordingVideoEntry::staticClass();
    service->setServiceSurrogates(surrogates);

    // Built from the upload host the fixture wrote, so it points at the loopback server's port.
    auto uploadURL = GdServiceGoogleYouTube::youTubeUploadURLForUserID("default");
    ASSERT_TRUE(uploadURL);
    EXPECT_EQ(uploadURL->absoluteString(), "https://127.0.0.1:" + std::to_string(server.port()) + kUploadPath);

    auto handle = plat::FileHandle::openForReading(clip);
    ASSERT_TRUE(handle);
    auto entry = GdEntryYouTubeUpload::uploadEntryWithMediaGroup(reviewMediaGroup(), handle, "video/mp4", clip.filename().string());

    int parsingStarted = 0, parsingStopped = 0;
    plat::ScopedObserver started(plat::NotificationCenter::defaultCenter().addObserver(kGdServiceTicketParsingStartedNotification, nullptr,
        [&](const plat::Notification&) { ++parsingStarted; }));
    plat::ScopedObserver stopped(plat::NotificationCenter::defaultCenter().addObserver(kGdServiceTicketParsingStoppedNotification, nullptr,
        [&](const plat::Notification&) { ++parsingStopped; }));

    Finished finished;
    auto ticket = service->fetchEntryByInsertingEntry(entry, *uploadURL, finished.callback());
    ASSERT_TRUE(ticket);
    auto uploadFetcher = std::dynamic_pointer_cast<FtHTTPUploadFetcher>(ticket->objectFetcher());
    ASSERT_TRUE(uploadFetcher) << "a file with a chunk size goes up resumably";
    std::vector<std::optional<plat::URL>> locations;
    // Records each session location the fetcher adopts; the first must be the fake's Location
    // header.
    uploadFetcher->setLocationChangeBlock([&](const std::optional<plat::URL>& location) { locations.push_back(location); });

    int retryWaits = 0, waitsServed = 0;
    plat::ScopedObserver retries(plat::NotificationCenter::defaultCenter().addObserver(FtHTTPFetcher::kRetryDelayStartedNotification, nullptr,
        [&](const plat::Notification&) { ++retryWaits; }));
    // Each retry delay that starts is served once by advancing the clock 3; waitsServed keeps one
    // delay from being served twice. The pump ends at the first finished callback or at its limit
    // of 120.
    ASSERT_TRUE(lctest::pumpUntil([&] {
        if (retryWaits > waitsServed) {
            ++waitsServed;
            clock.advance(3);
        }
        return finished.count > 0;
    },
        120));

    // The initial POST: the entry's XML with the service's headers.
    ASSERT_EQ(fake.initialRequests.size(), 1u);
    const HttpTestRequest& post = fake.initialRequests[0];
    EXPECT_EQ(post.method, "POST");
    std::string agent = post.header("User-Agent").value_or("");
    EXPECT_NE(agent.find(" Gd-Client/1.12 "), std::string::npos) << agent;
    EXPECT_TRUE(agent.ends_with(" (gzip)")) << agent;
    EXPECT_EQ(post.header("GData-Version"), "2.0");
    EXPECT_EQ(post.header("Accept"), "application/atom+xml, text/xml");
    EXPECT_EQ(post.header("Content-Type"), "application/atom+xml; charset=utf-8");
    EXPECT_EQ(post.header("Cache-Control"), "no-cache");
    EXPECT_EQ(post.header("X-GData-Key"), "key=dev-key-1");
    EXPECT_EQ(post.header("Slug"), clip.filename().string());
    EXPECT_EQ(post.header("Content-Length"), std::to_string(post.body.size()));
    EXPECT_EQ(post.header("Authorization"), "Bearer ya29.token");
    EXPECT_EQ(post.header("X-Upload-Content-Length"), std::to_string(clipBytes.size()));
    EXPECT_EQ(post.header("X-Upload-Content-Type"), "video/mp4");

    auto document = GdXMLDocument::createWithData(post.body);
    ASSERT_TRUE(document) << post.body;
    auto root = document->rootElement();
    EXPECT_EQ(root->localName(), "entry");
    auto groups = root->elementsForLocalName("group", kGdNamespaceMedia);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->elementsForLocalName("title", kGdNamespaceMedia).at(0)->stringValue(), "Harbour at dusk");
    EXPECT_EQ(groups[0]->elementsForLocalName("keywords", kGdNamespaceMedia).size(), 1u);
    EXPECT_TRUE(groups[0]->elementsForLocalName("private", kGdNamespaceYouTube).empty());
    for (const auto& category : root->elementsForLocalName("category", kGdNamespaceAtom))
        EXPECT_NE(category->attributeForName("scheme")->stringValue(), std::string(kGdCategorySchemeKind)) << "an upload has no kind";

    // The media: 1 MiB PUTs, one cut short, asked about and resumed.
    const std::string total = "/" + std::to_string(clipBytes.size());
    ASSERT_GE(fake.contentRanges.size(), 4u);
    EXPECT_EQ(fake.contentRanges[0], "bytes 0-" + std::to_string(kMiB - 1) + total);
    EXPECT_EQ(fake.contentRanges[1], "bytes " + std::to_string(kMiB) + "-" + std::to_string(2 * kMiB - 1) + total);
    // After the cut, the client asks for the status with "*" in place of a start, and the 308's
    // Range tells it where to resume.
    EXPECT_EQ(fake.contentRanges[2], "bytes *" + total) << "the cut chunk comes back as a status query";
    // Only the prefix "bytes 1348576-" is compared; the end of that range is left to the client's
    // chunking.
    EXPECT_EQ(fake.contentRanges[3].substr(0, 6 + std::to_string(kMiB + 300'000).size() + 1),
        "bytes " + std::to_string(kMiB + 300'000) + "-");
    // An identical store shows every chunk landed at its offset, the resumed one included.
    EXPECT_EQ(fileContents(fs::temp_directory_path() / "youtube-store.bin"), clipBytes);
    ASSERT_FALSE(locations.empty());
    ASSERT_TRUE(locations.front());
    EXPECT_EQ(locations.front()->absoluteString(), server.url("/upload/session?upload_id=AEnB2U"));

    // The reply: a video entry parsed off the main thread, delivered on it.
    EXPECT_EQ(finished.count, 1);
    EXPECT_FALSE(finished.error) << (finished.error ? finished.error->localizedDescription() : "");
    EXPECT_TRUE(finished.onMainThread);
    auto video = std::dynamic_pointer_cast<GdEntryYouTubeVideo>(finished.object);
    ASSERT_TRUE(video);
    EXPECT_TRUE(dynamic_cast<RecordingVideoEntry*>(video.get()));
    EXPECT_EQ(recordingParses.load(), 1);
    // Set by the last parse; with exactly one parse counted, that parse ran away from the main
    // thread.
    EXPECT_FALSE(parsedOnMainThread.load());
    ASSERT_TRUE(video->selfLink());
    EXPECT_TRUE(video->selfLink()->href().value_or("").ends_with("/Vd7Qm3xYbZ0"));
    EXPECT_EQ(video->mediaGroup()->videoID(), "Vd7Qm3xYbZ0");
    EXPECT_EQ(video->mediaGroup()->duration(), 2);
    ASSERT_TRUE(video->publicationState());
    EXPECT_EQ(video->publicationState()->name(), "processing");
    EXPECT_EQ(parsingStarted, 1);
    EXPECT_EQ(parsingStopped, 1);
    EXPECT_TRUE(ticket->hasCalledCallback());
    EXPECT_EQ(ticket->fetchedObject(), finished.object);

    ASSERT_FALSE(progress.empty());
    // The last progress report must have delivered bytes equal to its total.
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_GE(progress.back().second, clipBytes.size());
}

}
