/*
 * Drives the YouTube service against a local HTTP test server. Each test routes paths on that
 * server, makes a service through the YouTubeHostTest fixture, starts a fetch that returns a
 * ticket, and pumps the run loop until a Finished recorder has seen its callback. The checks cover
 * the headers a request is built with, how server errors and unparseable replies become errors,
 * merging of paged feeds, retry decisions, batch posting, class choice for public fetches, and
 * cancelling a ticket while it parses, uploads or follows a resumable upload location. Server
 * handlers and test bodies share captured locals; one test guards them with a mutex and one uses
 * an atomic counter.
 */
#include "tests/src/google/youtube/YouTubeTestSupport.hpp"

#include "platform/core/FileHandle.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdEntryYouTube.hpp"
#include "src/google/data/GdFeedYouTube.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/fetcher/FtHTTPUploadFetcher.hpp"
#include "src/google/xml/GdXMLDocument.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using yttest::Finished;
using yttest::YouTubeHostTest;

namespace {

// Builds a feed of the YouTube video kind with one video entry per id, in order, and a next link
// only when next is given; the paging test chains pages through that link.
std::string videoFeedPage(const std::vector<std::string>& ids, const std::optional<std::string>& next)
{
    std::string xml = "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:yt='http://gdata.youtube.com/schemas/2007'>"
                      "<category scheme='http://schemas.google.com/g/2005#kind' term='http://gdata.youtube.com/schemas/2007#video'/>";
    if (next)
        xml += "<link rel='next' type='application/atom+xml' href='" + *next + "'/>";
    for (const auto& id : ids)
        xml += "<entry><id>" + id + "</id>"
                                    "<category scheme='http://schemas.google.com/g/2005#kind' term='http://gdata.youtube.com/schemas/2007#video'/></entry>";
    return xml + "</feed>";
}

// Returns the feed's entry ids in order, with "?" for an entry without an id. A null object or one
// that is not a feed gives an empty list.
std::vector<std::string> entryIDs(const std::shared_ptr<GdObject>& object)
{
    std::vector<std::string> ids;
    if (auto feed = std::dynamic_pointer_cast<GdFeedBase>(object))
        for (const auto& entry : feed->entries())
            ids.push_back(entry->identifier().value_or("?"));
    return ids;
}

class YouTubeServiceTest : public YouTubeHostTest {
protected:
    // Returns false if the timeout, 30 by default, passes before the recorder counts a callback.
    bool finish(Finished& finished, double timeout = 30)
    {
        return lctest::pumpUntil([&] { return finished.count > 0; }, timeout);
    }
    // The URL is dereferenced without a check, so every path given here must form a valid URL.
    plat::URL feedsURL(const std::string& rest) { return *plat::URL::create(GdServiceGoogleYouTube::serviceRootURLString() + rest); }
};

TEST_F(YouTubeServiceTest, RequestsCarryTheVersionUnlessTheQueryHasOneAndETagsByMethod)
{
    auto service = makeService();
    // Each case gives the query, the method (none means the default), the entity tag, and then the
    // expected GData-Version, If-None-Match and If-Match values.
    struct Case {
        const char* query;
        std::optional<std::string> method;
        std::optional<std::string> etag;
        std::optional<std::string> version, ifNoneMatch, ifMatch;
    };
    // A query that already has v= drops the version header, but vv= does not count. A GET or no
    // method sends the tag as If-None-Match. PUT, PATCH and a lower-case delete send it as
    // If-Match. POST sends neither. A weak W/ tag is kept for a GET but dropped for a PUT.
    const Case cases[] = {
        { "", std::nullopt, "\"e1\"", "2.0", "\"e1\"", std::nullopt },
        { "?v=1", "GET", "W/\"e1\"", std::nullopt, "W/\"e1\"", std::nullopt },
        { "?alt=atom&v=1", "PUT", "\"e2\"", std::nullopt, std::nullopt, "\"e2\"" },
        { "?vv=1", "PUT", "W/\"weak\"", "2.0", std::nullopt, std::nullopt },
        { "", "delete", "\"e3\"", "2.0", std::nullopt, "\"e3\"" },
        { "", "PATCH", "\"e4\"", "2.0", std::nullopt, "\"e4\"" },
        { "", "POST", "\"e5\"", "2.0", std::nullopt, std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.query) + " " + test.method.value_or("(none)"));
        auto request = service->requestForURL(feedsURL(std::string("api/videos") + test.query), test.etag, test.method, nullptr);
        EXPECT_EQ(request.valueForHTTPHeaderField("GData-Version"), test.version);
        EXPECT_EQ(request.valueForHTTPHeaderField("If-None-Match"), test.ifNoneMatch);
        EXPECT_EQ(request.valueForHTTPHeaderField("If-Match"), test.ifMatch);
        // Every request carries the same X-GData-Key, whatever its method or query.
        EXPECT_EQ(request.valueForHTTPHeaderField("X-GData-Key"), "key=dev-key-1");
        EXPECT_FALSE(request.valueForHTTPHeaderField("Authorization")) << "the authorizer signs at fetch time";
    }

    // setExactUserAgent keeps the string as given, while setUserAgent turns spaces into
    // underscores and drops parentheses, so "My App (beta)" becomes "My_App_beta".
    service->setExactUserAgent(std::string("Lenscrest gd-client/9"));
    EXPECT_EQ(service->requestUserAgent(), "Lenscrest gd-client/9") << "a library token in any case is kept as is";
    service->setUserAgent(std::string("My App (beta)"));
    EXPECT_EQ(service->userAgent(), "My_App_beta");
}

TEST_F(YouTubeServiceTest, ChunkSizeSetterAndMethodOverride)
{
    auto service = makeService();
    EXPECT_EQ(service->serviceUploadChunkSize(), 1048576u) << "the YouTube default is the standard size";
    // Each pair is the value given and the value read back: the largest 32-bit value falls back to
    // 1048576, while 1000, 0 and 300000 are kept.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = { { 4294967295u, 1048576u }, { 1000u, 1000u }, { 0u, 0u }, { 300000u, 300000u } };
    for (auto [given, stored] : sizes) {
        service->setServiceUploadChunkSize(given);
        EXPECT_EQ(service->serviceUploadChunkSize(), stored) << given;
    }

    // With the override on, a PUT goes out as POST and names PUT in X-HTTP-Method-Override; a POST
    // needs no override and carries none.
    service->setShouldUseMethodOverrideHeader(true);
    auto put = service->requestForURL(feedsURL("api/videos/x"), std::nullopt, std::string("PUT"), nullptr);
    EXPECT_EQ(put.httpMethod(), "POST");
    EXPECT_EQ(put.valueForHTTPHeaderField("X-HTTP-Method-Override"), "PUT");
    auto post = service->requestForURL(feedsURL("api/videos"), std::nullopt, std::string("POST"), nullptr);
    EXPECT_EQ(post.httpMethod(), "POST");
    EXPECT_FALSE(post.valueForHTTPHeaderField("X-HTTP-Method-Override"));

    // Once a login token is set, the request itself carries a GoogleLogin Authorization header,
    // unlike the requests checked in the test above.
    service->setAuthToken(std::string("login-token"));
    EXPECT_EQ(service->requestForURL(feedsURL("api/videos"), std::nullopt, std::nullopt, nullptr).valueForHTTPHeaderField("Authorization"),
        "GoogleLogin auth=login-token");
}

TEST_F(YouTubeServiceTest, ServerErrorsReachTheCallerWithTheExplanation)
{
    // Two errors, and only the first has an internalReason; the summary checked below is built
    // from that first error.
    const std::string errorDocument = "<errors xmlns='http://schemas.google.com/g/2005'>"
                                      "<error><domain>yt:validation</domain><code>invalid_character</code>"
                                      "<internalReason>Title has an invalid character</internalReason></error>"
                                      "<error><domain>yt:quota</domain><code>too_many_recent_calls</code></error></errors>";
    // A query of exactly "plain" gets a 409 in plain text. Any other gets a 400 with the error
    // document, under a content type in mixed case that the service must still recognise.
    server.route("/feeds/api/users/default/uploads", [&](const HttpTestRequest& request) {
        if (request.query == "plain")
            return HttpTestReply::text("Conflict with the upload in progress", 409);
        return HttpTestReply::text(errorDocument, 400, "Application/VND.Google.GData.Error+XML; charset=UTF-8");
    });
    auto service = makeService();
    auto entry = GdEntryYouTubeVideo::videoEntry();

    Finished finished;
    ASSERT_TRUE(service->fetchEntryByInsertingEntry(entry, feedsURL("api/users/default/uploads"), finished.callback()));
    ASSERT_TRUE(finish(finished));
    ASSERT_TRUE(finished.error);
    // The error keeps the fetcher's HTTP status domain with the status as its code; the parsed
    // details go into userInfo.
    EXPECT_EQ(finished.error->domain, FtHTTPFetcher::kStatusDomain);
    EXPECT_EQ(finished.error->code, 400);
    // The summary is the domain, the word error, the code, and the quoted internal reason. The
    // failure reason is the same text in parentheses.
    const std::string summary = "yt:validation error invalid_character: \"Title has an invalid character\"";
    EXPECT_EQ(finished.error->userInfo.find("error")->stringValue(), summary);
    EXPECT_EQ(finished.error->userInfo.find(plat::Error::kLocalizedFailureReasonKey)->stringValue(), "(" + summary + ")");
    // serverErrors holds every error of the document as a dictionary, in order, so the second one
    // is too_many_recent_calls.
    const plat::Value* serverErrors = finished.error->userInfo.find("serverErrors");
    ASSERT_TRUE(serverErrors);
    ASSERT_EQ(serverErrors->asArray().size(), 2u);
    EXPECT_EQ(serverErrors->asArray()[1].asDictionary().find("code")->stringValue(), "too_many_recent_calls");

    // A plain-text 409 has no error document, so the body itself becomes the error string and no
    // serverErrors key is added.
    Finished plain;
    ASSERT_TRUE(service->fetchEntryByInsertingEntry(entry, feedsURL("api/users/default/uploads?plain"), plain.callback()));
    ASSERT_TRUE(finish(plain));
    ASSERT_TRUE(plain.error);
    EXPECT_EQ(plain.error->code, 409);
    ASSERT_TRUE(plain.error->userInfo.contains("error"));
    EXPECT_EQ(plain.error->userInfo.find("error")->stringValue(), "Conflict with the upload in progress");
    EXPECT_FALSE(plain.error->userInfo.contains("serverErrors"));
}

TEST_F(YouTubeServiceTest, RepliesThatAreNoObjectEndInErrorsAndAnEmptyDeleteInSuccess)
{
    // A DELETE gets an empty 200. Other requests get plain text, a cut-off entry or an empty feed,
    // depending on the query.
    server.route("/feeds/api/replies", [&](const HttpTestRequest& request) {
        if (request.method == "DELETE")
            return HttpTestReply::text("", 200);
        if (request.query == "text")
            return HttpTestReply::text("not xml at all", 200);
        if (request.query == "cut")
            return HttpTestReply::text("<entry xmlns='http://www.w3.org/2005/Atom'><id>", 200, "application/atom+xml");
        return HttpTestReply::text("<feed xmlns='http://www.w3.org/2005/Atom'/>", 200, "application/atom+xml");
    });
    auto service = makeService();

    Finished deleted;
    // A delete sent with an entity tag that succeeds with an empty body ends with neither an error
    // nor an object.
    ASSERT_TRUE(service->deleteResourceURL(feedsURL("api/replies"), std::string("\"etag\""), deleted.callback()));
    ASSERT_TRUE(finish(deleted));
    EXPECT_FALSE(deleted.error);
    EXPECT_FALSE(deleted.object);

    struct Case {
        const char* query;
        const GdClass* objectClass;
    };
    // "text" and "cut" cannot be parsed even with no class demanded; "wrongclass" parses to a feed
    // where a video entry is required.
    const Case cases[] = { { "text", nullptr }, { "cut", nullptr }, { "wrongclass", &GdEntryYouTubeVideo::staticClass() } };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.query);
        Finished finished;
        ASSERT_TRUE(service->fetchObjectWithURL(feedsURL(std::string("api/replies?") + test.query), test.objectClass, nullptr, std::nullopt,
            std::nullopt, finished.callback(), nullptr));
        ASSERT_TRUE(finish(finished));
        EXPECT_FALSE(finished.object);
        ASSERT_TRUE(finished.error);
        // Only when a class was demanded is the code pinned to kGdServiceErrorNoObject; the parse
        // failures only need some error.
        if (test.objectClass) {
            EXPECT_EQ(finished.error->code, kGdServiceErrorNoObject);
        }
    }
}

TEST_F(YouTubeServiceTest, FeedPagesAreMergedInOrderUpToTheCapAndNeverFollowedElsewhere)
{
    int pagesServed = 0;
    std::string strangerAuthorization = "none";
    // A second test server whose certificate is added as a trust anchor, so a request that did
    // reach it would succeed and be seen by its handler.
    lctest::HttpTestServer stranger(true);
    plat::CertificateTrust::shared().addAnchorCertificate(stranger.certificatePEM());
    stranger.route("/feeds/page", [&](const HttpTestRequest& request) {
        // An absent header is recorded as an empty string, so the value stays "none" only if no
        // request arrived at all.
        strangerAuthorization = request.header("Authorization").value_or("");
        return HttpTestReply::text(videoFeedPage({ "stranger" }, std::nullopt), 200, "application/atom+xml");
    });
    server.route("/feeds/api/pages", [&](const HttpTestRequest& request) {
        // Counts every request to this path, the away page included.
        ++pagesServed;
        if (request.query.starts_with("away"))
            return HttpTestReply::text(videoFeedPage({ "away" }, stranger.url("/feeds/page")), 200, "application/atom+xml");
        // substr(5) skips the five characters of "page=". Pages link to the next one up to 40, and
        // page 40 has no next link.
        int page = std::stoi(request.query.substr(5));
        std::optional<std::string> next;
        if (page < 40)
            next = server.url("/feeds/api/pages?page=" + std::to_string(page + 1));
        return HttpTestReply::text(videoFeedPage({ "p" + std::to_string(page) + "a", "p" + std::to_string(page) + "b" }, next), 200,
            "application/atom+xml");
    });
    auto service = makeService();

    Finished finished;
    auto query = GdQueryYouTube::youTubeQueryWithFeedURL(feedsURL("api/pages"));
    // Starting at page=37 gives pages 37 to 40, two entries each, merged in order into eight
    // entries.
    query->addCustomParameterWithName("page", std::optional<std::string>("37"));
    ASSERT_TRUE(service->fetchPublicFeedWithQuery(*query, nullptr, finished.callback()));
    ASSERT_TRUE(finish(finished));
    EXPECT_FALSE(finished.error);
    EXPECT_EQ(entryIDs(finished.object), (std::vector<std::string> { "p37a", "p37b", "p38a", "p38b", "p39a", "p39b", "p40a", "p40b" }));
    auto feed = std::dynamic_pointer_cast<GdFeedYouTubeVideo>(finished.object);
    ASSERT_TRUE(feed);
    EXPECT_FALSE(feed->nextLink()) << "the merged feed has no next page";
    // Exactly one callback for the merged feed, not one per page.
    EXPECT_EQ(finished.count, 1);

    pagesServed = 0;
    Finished capped;
    // From page=0 the chain would run to 41 pages, but the service stops after 27, and 27 pages of
    // two entries give 54. The longer timeout allows for these sequential fetches.
    ASSERT_TRUE(service->fetchFeedWithURL(feedsURL("api/pages?page=0"), capped.callback()));
    ASSERT_TRUE(finish(capped, 60));
    EXPECT_EQ(pagesServed, 27) << "the first page and at most 26 more";
    EXPECT_EQ(entryIDs(capped.object).size(), 54u);

    Finished away;
    // The away page's next link points at the other server; the merged result keeps only the away
    // entry and that link is not followed.
    ASSERT_TRUE(service->fetchFeedWithURL(feedsURL("api/pages?away"), away.callback()));
    ASSERT_TRUE(finish(away));
    EXPECT_FALSE(away.error);
    EXPECT_EQ(entryIDs(away.object), std::vector<std::string> { "away" });
    EXPECT_EQ(strangerAuthorization, "none") << "no request, so no token, went to another host";
}

TEST_F(YouTubeServiceTest, ATicketsRetryCallbackOverrulesTheFetchersDecision)
{
    struct Case {
        const char* name;
        int firstStatus;
        std::optional<bool> answer; // none: no retry callback
        int requests;
        std::optional<std::int64_t> errorCode;
        std::vector<bool> suggestions;
    };
    // 503 is a status the fetcher suggests retrying and 500 one it does not. When a callback is
    // set, its answer replaces that suggestion, so the request count and the final error follow
    // the answer, and suggestions records what the fetcher proposed.
    const Case cases[] = {
        { "a retryable status, no callback", 503, std::nullopt, 2, std::nullopt, {} },
        { "a retryable status vetoed", 503, false, 1, 503, { true } },
        { "a final status retried anyway", 500, true, 2, std::nullopt, { false } },
        { "a final status left alone", 500, false, 1, 500, { false } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::atomic<int> requests { 0 };
        // The first request fails with the row's status and any later one succeeds, so a second
        // request can only be a retry.
        server.route("/feeds/api/videos/flaky", [&](const HttpTestRequest&) {
            if (++requests == 1)
                return HttpTestReply::text("Busy", test.firstStatus);
            return HttpTestReply::text("<entry xmlns='http://www.w3.org/2005/Atom'><id>flaky</id></entry>", 200, "application/atom+xml");
        });
        lctest::VirtualClock clock;
        auto service = makeService();
        std::vector<bool> suggestions;
        GdServiceTicketBase* askedFor = nullptr;
        if (test.answer) {
            // Records the ticket it was asked about and the fetcher's suggestion, checks that the
            // error carries the first status, and returns the row's answer.
            service->setServiceRetrySelector([&](GdServiceTicketBase& ticket, bool willRetry, const plat::Error& error) {
                askedFor = &ticket;
                suggestions.push_back(willRetry);
                EXPECT_EQ(error.code, test.firstStatus);
                return *test.answer;
            });
        }
        int retryWaits = 0, waitsServed = 0;
        plat::ScopedObserver retries(plat::NotificationCenter::defaultCenter().addObserver(FtHTTPFetcher::kRetryDelayStartedNotification, nullptr,
            [&](const plat::Notification&) { ++retryWaits; }));
        Finished finished;
        auto ticket = service->fetchEntryWithURL(feedsURL("api/videos/flaky"), finished.callback());
        ASSERT_TRUE(ticket);
        // Each time a retry delay starts, the loop advances the virtual clock by 3 once, so the
        // wait can end without real sleeping.
        ASSERT_TRUE(lctest::pumpUntil([&] {
            if (retryWaits > waitsServed) {
                ++waitsServed;
                clock.advance(3);
            }
            return finished.count > 0;
        },
            30));
        EXPECT_EQ(requests.load(), test.requests);
        // The error code is compared as an optional, so a success row expects no error at all.
        EXPECT_EQ(finished.error ? std::optional(finished.error->code) : std::nullopt, test.errorCode);
        EXPECT_EQ(suggestions, test.suggestions);
        if (test.answer) {
            // The callback must be handed the same ticket the fetch returned.
            EXPECT_EQ(askedFor, ticket.get());
        }
    }
}

// A reply of two entries in request order: an update with status 200 that carries an extra element
// in an unknown namespace, then a delete with 404. The argument is spliced into the feed's start
// tag.
std::string batchReply(const std::string& feedNamespaces)
{
    return "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:batch='http://schemas.google.com/gdata/batch' " + feedNamespaces + ">"
                                                                                                                               "<entry><id>v1</id><batch:id>one</batch:id><batch:operation type='update'/>"
                                                                                                                               "<batch:status code='200' reason='Success'/><x:note xmlns:x='urn:example:notes'>kept</x:note></entry>"
                                                                                                                               "<entry><id>v2</id><batch:id>two</batch:id><batch:operation type='delete'/>"
                                                                                                                               "<batch:status code='404' reason='Not Found'/></entry></feed>";
}

TEST_F(YouTubeServiceTest, BatchFeedsArePostedWithTheirNamespacesAndAnsweredEntryByEntry)
{
    std::vector<HttpTestRequest> posted;
    std::mutex postedMutex;
    // The handler takes the mutex while it appends to the vector that the test body reads and
    // clears.
    server.route("/feeds/api/batch", [&](const HttpTestRequest& request) {
        std::lock_guard lock(postedMutex);
        posted.push_back(request);
        return HttpTestReply::text(batchReply(""), 200, "application/atom+xml");
    });
    struct Case {
        const char* name;
        bool publicForm;
        bool feedHasNamespaces;
    };
    // Covers the public and the authenticated batch call, once with a feed from object() and once
    // with one from videoFeed().
    const Case cases[] = {
        { "public, a feed without namespaces", true, false },
        { "authenticated, a YouTube feed", false, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        posted.clear();
        auto service = makeService();
        // Kept elements matter in a batch reply, whatever the service says of feeds.
        service->setShouldServiceFeedsIgnoreUnknowns(true);
        // Either factory must lead to a posted feed that declares the batch and gd prefixes.
        auto feed = test.feedHasNamespaces ? GdFeedYouTubeVideo::videoFeed() : GdFeedYouTubeVideo::object();
        const std::pair<const char*, const char*> operations[] = { { "one", "update" }, { "two", "delete" } };
        for (auto [batchID, type] : operations) {
            auto entry = GdEntryYouTubeVideo::videoEntry();
            // The reply is matched back by batch id, not by identifier; the reply's ids differ
            // from these.
            entry->setIdentifier(std::string("v-") + batchID);
            entry->setBatchIDWithString(std::string(batchID));
            entry->setBatchOperation(GdBatchOperation::batchOperationWithType(std::string(type)));
            ASSERT_TRUE(feed->addEntry(entry));
        }

        Finished selector, block;
        std::vector<std::string> order;
        // Wraps a recorder so each call also appends its name, which shows that the selector
        // callback runs before the block callback.
        auto inOrder = [&order](Finished& finished, const char* name) -> GdServiceFinishedCallback {
            auto record = finished.callback();
            return [&order, record, name](GdServiceTicketBase& ticket, const std::shared_ptr<GdObject>& object, const std::optional<plat::Error>& error) {
                order.push_back(name);
                record(ticket, object, error);
            };
        };
        const plat::URL batchURL = feedsURL("api/batch");
        auto ticket = test.publicForm ? service->fetchPublicFeedWithBatchFeed(feed, batchURL, inOrder(selector, "selector"), inOrder(block, "block"))
                                      : service->fetchFeedWithBatchFeed(feed, batchURL, inOrder(selector, "selector"), inOrder(block, "block"));
        ASSERT_TRUE(ticket);
        // The ticket must not ignore unknowns although the service was set to, so the reply's
        // extra element survives.
        EXPECT_FALSE(ticket->shouldFeedsIgnoreUnknowns());
        ASSERT_TRUE(finish(block));
        EXPECT_EQ(order, (std::vector<std::string> { "selector", "block" }));

        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].method, "POST");
        // Both forms send the bearer token, so the public batch call is signed as well.
        EXPECT_EQ(posted[0].header("Authorization"), "Bearer ya29.token");
        auto document = GdXMLDocument::createWithData(posted[0].body);
        ASSERT_TRUE(document) << posted[0].body;
        auto root = document->rootElement();
        EXPECT_EQ(root->localName(), "feed");
        EXPECT_EQ(root->resolvePrefixForNamespaceURI(kGdNamespaceBatch), "batch") << posted[0].body;
        EXPECT_EQ(root->resolvePrefixForNamespaceURI(kGdNamespaceGData), "gd") << posted[0].body;
        // Posted entries must keep insertion order, checked against the operations table.
        auto entries = root->elementsForLocalName("entry", kGdNamespaceAtom);
        ASSERT_EQ(entries.size(), 2u);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]->elementsForLocalName("id", kGdNamespaceBatch).at(0)->stringValue(), operations[i].first);
            EXPECT_EQ(entries[i]->elementsForLocalName("operation", kGdNamespaceBatch).at(0)->attributeForName("type")->stringValue(),
                operations[i].second);
        }

        EXPECT_FALSE(selector.error);
        // Both callbacks must receive the same reply object.
        EXPECT_EQ(selector.object, block.object);
        auto reply = std::dynamic_pointer_cast<GdFeedYouTubeVideo>(block.object);
        ASSERT_TRUE(reply) << "the reply is read as the posted feed's class";
        ASSERT_EQ(reply->entries().size(), 2u);
        // Reply entries must carry batch ids one and two with statuses 200 and 404, in that order.
        const std::pair<const char*, int> statuses[] = { { "one", 200 }, { "two", 404 } };
        for (std::size_t i = 0; i < 2; ++i) {
            auto entry = reply->entries()[i];
            ASSERT_TRUE(entry->batchID() && entry->batchStatus());
            EXPECT_EQ(entry->batchID()->stringValue(), statuses[i].first);
            EXPECT_EQ(entry->batchStatus()->code(), statuses[i].second);
        }
        EXPECT_EQ(reply->entries()[0]->unknownChildren().size(), 1u) << "nothing of the reply is dropped";
    }
}

TEST_F(YouTubeServiceTest, PublicFetchesReadTheGivenClassOrTheReplysKind)
{
    server.route("/feeds/api/videos/public", [](const HttpTestRequest& request) {
        if (request.query == "feed")
            return HttpTestReply::text(videoFeedPage({ "f1", "f2" }, std::nullopt), 200, "application/atom+xml");
        return HttpTestReply::text("<entry xmlns='http://www.w3.org/2005/Atom'><id>e1</id>"
                                   "<category scheme='http://schemas.google.com/g/2005#kind' term='http://gdata.youtube.com/schemas/2007#video'/></entry>",
            200, "application/atom+xml");
    });
    auto service = makeService();
    // Each case starts a fetch with the given completion and names the class the result must have.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<GdServiceTicketBase>(GdServiceFinishedCallback)> start;
        const GdClass* expected;
    };
    // With a class given, the entry is read as that class though its kind says video; with none,
    // the reply's kind category decides.
    const Case cases[] = {
        { "an entry of a given class", [&](GdServiceFinishedCallback done) {
             return service->fetchPublicEntryWithURL(feedsURL("api/videos/public?entry"), &GdEntryYouTubeFavorite::staticClass(), nullptr, done);
         },
            &GdEntryYouTubeFavorite::staticClass() },
        { "an entry of its kind", [&](GdServiceFinishedCallback done) {
             return service->fetchPublicEntryWithURL(feedsURL("api/videos/public?entry"), nullptr, nullptr, done);
         },
            &GdEntryYouTubeVideo::staticClass() },
        { "a feed of its kind", [&](GdServiceFinishedCallback done) {
             return service->fetchPublicFeedWithURL(feedsURL("api/videos/public?feed"), nullptr, nullptr, done);
         },
            &GdFeedYouTubeVideo::staticClass() },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Finished finished;
        ASSERT_TRUE(test.start(finished.callback()));
        ASSERT_TRUE(finish(finished));
        EXPECT_FALSE(finished.error);
        ASSERT_TRUE(finished.object);
        EXPECT_EQ(&finished.object->objectClass(), test.expected);
    }
}

// A video entry whose parse waits until the test lets it go.
std::atomic<bool> parseBegan { false };
// Set by the test to let the held parse continue.
std::atomic<bool> releaseParse { false };

// Used in place of the video class through the service's surrogates. Its parse flags that it
// began, then sleeps in 1 ms steps until released, giving up after 10000 steps, before parsing as
// usual.
class SlowVideoEntry : public GdEntryYouTubeVideo {
    GD_CLASS(SlowVideoEntry)
protected:
    SlowVideoEntry() = default;
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override
    {
        parseBegan = true;
        for (int waited = 0; !releaseParse && waited < 10000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        GdEntryYouTubeVideo::initWithXMLElement(element, parent);
    }
};
GD_CLASS_RECORD(SlowVideoEntry, GdEntryYouTubeVideo, )

TEST_F(YouTubeServiceTest, ATicketCancelledWhileItsReplyIsParsedCallsNothing)
{
    server.route("/feeds/api/videos/slow", [](const HttpTestRequest&) {
        return HttpTestReply::text("<entry xmlns='http://www.w3.org/2005/Atom'><id>slow</id></entry>", 200, "application/atom+xml");
    });
    auto service = makeService();
    GdObject::Surrogates surrogates;
    // Surrogates map the video class to the slow subclass, so parsing this reply blocks in the
    // parse step.
    surrogates[&GdEntryYouTubeVideo::staticClass()] = &SlowVideoEntry::staticClass();
    service->setServiceSurrogates(surrogates);
    int stoppedNotifications = 0;
    plat::ScopedObserver stopped(plat::NotificationCenter::defaultCenter().addObserver(kGdServiceTicketParsingStoppedNotification, nullptr,
        [&](const plat::Notification&) { ++stoppedNotifications; }));

    Finished finished;
    // The same recorder is passed as both completion callbacks, so a call to either raises the
    // count.
    auto ticket = service->fetchObjectWithURL(feedsURL("api/videos/slow"), &GdEntryYouTubeVideo::staticClass(), nullptr, std::nullopt,
        std::nullopt, finished.callback(), finished.callback());
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(lctest::pumpUntil([&] { return parseBegan.load(); }));
    // Cancelling while the parse is blocked, then releasing it, lets the parse end after the
    // cancel; neither callback nor the parsing-stopped notification may follow.
    ticket->cancelTicket();
    releaseParse = true;
    // Waits for the parse operation, then runs the main loop briefly so any callback posted back
    // to it has had time to run.
    service->operationQueue()->waitUntilAllOperationsAreFinished();
    plat::RunLoop::main().runFor(0.05);
    EXPECT_EQ(finished.count, 0);
    EXPECT_EQ(stoppedNotifications, 0);
    // The cancelled ticket no longer refers to its service.
    EXPECT_FALSE(ticket->service());
}

TEST_F(YouTubeServiceTest, WaitingForATicketTimesOutWithItsOwnError)
{
    server.route("/feeds/api/videos/never", [](const HttpTestRequest&) {
        // A reply marked hang never answers, so only the wait timeout can end this fetch.
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    server.route("/feeds/api/videos/soon", [](const HttpTestRequest&) {
        return HttpTestReply::text("<entry xmlns='http://www.w3.org/2005/Atom'><id>soon</id></entry>", 200, "application/atom+xml");
    });
    auto service = makeService();

    auto slow = service->fetchEntryWithURL(feedsURL("api/videos/never"), nullptr);
    ASSERT_TRUE(slow);
    std::optional<plat::Error> error;
    // Waiting 0.2 seconds fails with the service's own wait-timeout error, not a fetch error.
    EXPECT_FALSE(service->waitForTicket(slow, 0.2, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kGdServiceErrorDomain);
    EXPECT_EQ(error->code, kGdServiceErrorWaitTimedOut);
    // Cancelled so the hanging fetch does not outlive this test.
    slow->cancelTicket();

    auto quick = service->fetchEntryWithURL(feedsURL("api/videos/soon"), nullptr);
    std::shared_ptr<GdObject> object;
    // A successful wait hands back the object and clears the error left by the failed wait.
    EXPECT_TRUE(service->waitForTicket(quick, 20, &object, &error));
    EXPECT_FALSE(error);
    auto entry = std::dynamic_pointer_cast<GdEntryBase>(object);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->identifier(), "soon");
}

TEST_F(YouTubeServiceTest, AnUploadWhoseMediaCannotBeReadFailsWithoutPostingTheEntry)
{
    int posts = 0;
    server.route("/resumable/feeds/api/users/default/uploads", [&](const HttpTestRequest&) {
        ++posts;
        return HttpTestReply::text("", 200);
    });
    auto service = makeService();
    // A folder opens for reading but gives no bytes.
    auto folder = plat::FileHandle::openForReading(plat::documentsDirectory());
    ASSERT_TRUE(folder);
    auto group = GdYouTubeMediaGroup::mediaGroup();
    // Tried with chunking off (0) and with the largest size, which the setter turns into the
    // default; in neither case may a request reach the resumable route.
    for (std::uint32_t chunkSize : { 0u, 4294967295u }) {
        SCOPED_TRACE(chunkSize);
        service->setServiceUploadChunkSize(chunkSize);
        auto entry = GdEntryYouTubeUpload::uploadEntryWithMediaGroup(group, folder, "video/mp4", "clip.mp4");
        Finished finished;
        auto ticket = service->fetchEntryByInsertingEntry(entry, *GdServiceGoogleYouTube::youTubeUploadURLForUserID("default"), finished.callback());
        ASSERT_TRUE(ticket);
        ASSERT_TRUE(finish(finished));
        EXPECT_TRUE(finished.error);
        EXPECT_FALSE(finished.object);
    }
    // No request from either attempt reached the resumable route.
    EXPECT_EQ(posts, 0);
}

TEST_F(YouTubeServiceTest, ATicketCancelledFromItsProgressCallbackCallsNothingMore)
{
    server.route("/feeds/api/users/default/uploads", [](const HttpTestRequest&) {
        return HttpTestReply::text("<entry xmlns='http://www.w3.org/2005/Atom'><id>x</id></entry>", 201, "application/atom+xml");
    });
    auto service = makeService();
    service->setServiceUploadChunkSize(0);
    int progressCalls = 0;
    // The callback cancels the ticket on its first call; a second progress call or a completion
    // would show the cancel did not stop the upload.
    service->setServiceUploadProgressSelector([&](GdServiceTicketBase& ticket, std::uint64_t, std::uint64_t) {
        ++progressCalls;
        ticket.cancelTicket();
    });
    // 300000 bytes of media.
    auto entry = GdEntryYouTubeUpload::uploadEntryWithMediaGroup(GdYouTubeMediaGroup::mediaGroup(), plat::Data(300000, 'v'), "video/mp4", "clip.mp4");
    Finished finished;
    {
        // The returned pointer goes out of scope at the end of this block; the fetch must still
        // run on to its first progress call.
        auto ticket = service->fetchEntryByInsertingEntry(entry, feedsURL("api/users/default/uploads"), finished.callback());
        ASSERT_TRUE(ticket);
    }
    ASSERT_TRUE(lctest::pumpUntil([&] { return progressCalls > 0; }));
    // Runs the loop a further 0.2 seconds to give any late progress or completion call time to
    // arrive.
    plat::RunLoop::main().runFor(0.2);
    EXPECT_EQ(progressCalls, 1);
    EXPECT_EQ(finished.count, 0);
}

}

namespace {

TEST_F(YouTubeServiceTest, ATicketCancelledFromTheLocationCallbackSendsAndCallsNothingMore)
{
    int puts = 0;
    // The resumable start answers with a Location on the same server, and every PUT to that
    // session path answers 308.
    server.route("/resumable/feeds/api/users/default/uploads", [&](const HttpTestRequest&) {
        return HttpTestReply::text("", 200).header("Location", server.url("/upload/session?id=1"));
    });
    server.route("/upload/session", [&](const HttpTestRequest&) {
        ++puts;
        return HttpTestReply::text("", 308);
    });
    auto service = makeService();
    int progressCalls = 0;
    service->setServiceUploadProgressSelector([&](GdServiceTicketBase&, std::uint64_t, std::uint64_t) { ++progressCalls; });
    auto entry = GdEntryYouTubeUpload::uploadEntryWithMediaGroup(GdYouTubeMediaGroup::mediaGroup(), plat::Data(200000, 'v'), "video/mp4", "clip.mp4");
    Finished finished;
    std::weak_ptr<GdServiceTicketBase> weakTicket;
    int locations = 0;
    {
        auto ticket = service->fetchEntryByInsertingEntry(entry, *GdServiceGoogleYouTube::youTubeUploadURLForUserID("default"), finished.callback());
        ASSERT_TRUE(ticket);
        weakTicket = ticket;
        // An insert to the upload URL runs through an upload fetcher, whose location callback is
        // replaced here.
        auto upload = std::dynamic_pointer_cast<FtHTTPUploadFetcher>(ticket->objectFetcher());
        ASSERT_TRUE(upload);
        // Holds the ticket only weakly, so the callback does not keep it alive, and cancels it on
        // the first location seen.
        upload->setLocationChangeBlock([&locations, weakTicket](const std::optional<plat::URL>&) {
            ++locations;
            if (auto held = weakTicket.lock())
                held->cancelTicket();
        });
    }
    ASSERT_TRUE(lctest::pumpUntil([&] { return locations > 0; }));
    // Progress reported up to the cancel is allowed; none may follow it.
    const int progressAtCancel = progressCalls;
    plat::RunLoop::main().runFor(0.3);
    EXPECT_EQ(locations, 1);
    // Nothing was sent to the session path after the cancel.
    EXPECT_EQ(puts, 0);
    EXPECT_EQ(progressCalls, progressAtCancel);
    EXPECT_EQ(finished.count, 0);
    EXPECT_TRUE(weakTicket.expired()) << "nothing holds the cancelled ticket";
}

}
