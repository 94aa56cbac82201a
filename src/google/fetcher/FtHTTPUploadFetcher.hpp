#pragma once

#include "platform/core/FileHandle.hpp"
#include "platform/net/URL.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class FtHTTPFetcherService;

// A resumable upload seen by its caller as one fetch. Its own request (the
// initial request) announces the upload; the reply's "Location" names where
// the media goes, in one or more PUT chunks, each sent by a plain fetcher of
// its own. A 308 reply says the upload is incomplete and its "Range" how much
// arrived. The caller gets one finished callback, progress over the initial
// body and all of the media, and every change of the location, so that an
// interrupted upload can be resumed by a fetcher made with that location.
//
// A file is streamed from disk a chunk's byte range at a time, never read
// into memory. Lengths, offsets and ranges are 64-bit.
//
// A server cannot keep the upload going for ever: a 308 counts as progress
// only when its Range ("bytes=0-<last>") holds more than any earlier one.
// After a 308 without progress the next chunk waits kStalledResumeBackOff
// seconds, doubled each time; the kMaxResumesWithoutProgress-th such 308 in a
// row ends the upload with kErrorChunkUploadFailed, keeping the location
// (resumeFetching starts the count afresh). A
// Range that does not start at 0, or that holds less than an earlier one,
// ends it at once the same way.
class FtHTTPUploadFetcher : public FtHTTPFetcher {
public:
    // The offset that asks the server where to continue instead of sending.
    static constexpr std::uint64_t kQueryOffset = UINT64_MAX;
    // The chunk size that sends the whole remainder in one chunk.
    static constexpr std::uint32_t kWholeRemainderChunkSize = 4294967295u;
    // A final chunk takes along any remainder shorter than this.
    static constexpr std::uint64_t kChunkSlack = 2500;
    // 308 replies in a row that confirm nothing new before the upload fails.
    static constexpr int kMaxResumesWithoutProgress = 3;
    // The first wait after a 308 without progress, in seconds.
    static constexpr double kStalledResumeBackOff = 0.5;

    using LocationChangeBlock = std::function<void(const std::optional<plat::URL>& location)>;

    static std::shared_ptr<FtHTTPUploadFetcher> uploadFetcherWithRequest(const plat::URLRequest& request,
        plat::Data uploadData, std::string uploadMIMEType, std::uint32_t chunkSize,
        const std::shared_ptr<FtHTTPFetcherService>& fetcherService);
    static std::shared_ptr<FtHTTPUploadFetcher> uploadFetcherWithRequest(const plat::URLRequest& request,
        std::shared_ptr<plat::FileHandle> uploadFileHandle, std::string uploadMIMEType, std::uint32_t chunkSize,
        const std::shared_ptr<FtHTTPFetcherService>& fetcherService);
    // Resumes an upload at a known location: no initial request.
    static std::shared_ptr<FtHTTPUploadFetcher> uploadFetcherWithLocation(std::optional<plat::URL> location,
        std::shared_ptr<plat::FileHandle> uploadFileHandle, std::string uploadMIMEType, std::uint32_t chunkSize,
        const std::shared_ptr<FtHTTPFetcherService>& fetcherService);
    // The bare fetcher; made through the service (which then counts it) when one is given.
    static std::shared_ptr<FtHTTPUploadFetcher> uploadFetcherWithRequest(std::optional<plat::URLRequest> request,
        const std::shared_ptr<FtHTTPFetcherService>& fetcherService);
    ~FtHTTPUploadFetcher() override;

    bool beginFetchWithDelegate(Delegate delegate, FinishedSelector didFinish) override;
    bool beginFetchWithCompletionHandler(CompletionHandler handler) override;
    // Stops the chunk in flight and the fetch; nothing is called after.
    void stopFetching() override;

    bool isPaused() const { return m_isPaused; }
    // Stops the chunk in flight; nothing more is sent until resumeFetching.
    void pauseFetching();
    // Asks the server where to continue, and goes on from there.
    void resumeFetching();

    // The last chunk's (or the initial request's) status and headers.
    int statusCode() const override;
    std::optional<plat::HTTPHeaderFields> responseHeaders() const override;
    // The caller's progress is reported over the whole upload.
    SentDataSelector sentDataSelector() const override;
    void setSentDataSelector(SentDataSelector selector) override { m_delegateSentDataSelector = std::move(selector); }

    // The media's length; nullopt when the file cannot be measured.
    std::optional<std::uint64_t> fullUploadLength();
    // The chunk in flight, else this fetcher.
    std::shared_ptr<FtHTTPFetcher> activeFetcher();

    const std::optional<plat::URL>& locationURL() const { return m_locationURL; }
    // A change of location tells the location-change block (nullopt too).
    void setLocationURL(std::optional<plat::URL> location);
    const std::optional<plat::Data>& uploadData() const { return m_uploadData; }
    const std::shared_ptr<plat::FileHandle>& uploadFileHandle() const { return m_uploadFileHandle; }
    const std::string& uploadMIMEType() const { return m_uploadMIMEType; }
    std::uint32_t chunkSize() const { return m_chunkSize; }
    void setChunkSize(std::uint32_t size) { m_chunkSize = size; }
    std::uint64_t currentOffset() const { return m_currentOffset; }
    const LocationChangeBlock& locationChangeBlock() const { return m_locationChangeBlock; }
    void setLocationChangeBlock(LocationChangeBlock block) { m_locationChangeBlock = std::move(block); }
    const std::shared_ptr<FtHTTPFetcher>& chunkFetcher() const { return m_chunkFetcher; }

    // The length of the next chunk at `offset` of `fullLength` bytes.
    static std::uint64_t chunkLength(std::uint64_t offset, std::uint64_t fullLength, std::uint32_t chunkSize);

protected:
    explicit FtHTTPUploadFetcher(std::optional<plat::URLRequest> request);

    void didSendBodyData(plat::URLConnection& connection, std::int64_t bytesWritten, std::int64_t totalBytesWritten,
        std::int64_t totalBytesExpectedToWrite) override;
    // The callbacks must outlive the initial request.
    bool shouldReleaseCallbacksUponCompletion() const override { return false; }

private:
    void setLocationURL(std::optional<plat::URL> location, std::optional<plat::Data> uploadData,
        std::shared_ptr<plat::FileHandle> uploadFileHandle, std::string uploadMIMEType, std::uint32_t chunkSize);
    void initialRequestFinished(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error);
    void invokeFinalCallbacksWithData(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error,
        bool shouldInvalidateLocation);
    void uploadNextChunkWithOffset(std::uint64_t offset) { uploadNextChunkWithOffset(offset, properties()); }
    void uploadNextChunkWithOffset(std::uint64_t offset, const Properties& fetcherProperties);
    void reportProgressManually();
    void chunkFetcherFinished(FtHTTPFetcher& chunkFetcher, const std::optional<plat::Data>& data,
        const std::optional<plat::Error>& error);
    void handleResumeIncompleteStatusForChunkFetcher(FtHTTPFetcher& chunkFetcher);
    bool chunkFetcherWillRetry(FtHTTPFetcher& chunkFetcher, bool willRetry, const plat::Error& error);
    void destroyChunkFetcher();
    void destroyBackOffTimer();
    void uploadFetcherDidSendBytes(std::int64_t bytesSent, std::int64_t totalBytesSent,
        std::int64_t totalBytesExpected);
    void failUpload(const std::string& reason, std::optional<plat::Error> underlying, bool shouldInvalidateLocation);

    std::shared_ptr<FtHTTPFetcher> m_chunkFetcher;
    SentDataSelector m_delegateSentDataSelector;
    FinishedSelector m_delegateFinishedSelector;
    CompletionHandler m_heldCompletionHandler;
    bool m_needsManualProgress { false };
    std::uint64_t m_initialBodyLength { 0 };
    std::uint64_t m_initialBodySent { 0 };
    std::optional<plat::URL> m_locationURL;
    LocationChangeBlock m_locationChangeBlock;
    std::optional<plat::Data> m_uploadData;
    std::shared_ptr<plat::FileHandle> m_uploadFileHandle;
    std::optional<std::uint64_t> m_uploadFileHandleLength;
    std::string m_uploadMIMEType;
    std::uint32_t m_chunkSize { 0 };
    bool m_isPaused { false };
    bool m_isRestartedUpload { false };
    std::uint64_t m_currentOffset { 0 };
    // The most the server has confirmed holding, and the 308s in a row that
    // confirmed nothing beyond it.
    std::uint64_t m_confirmedOffset { 0 };
    int m_resumesWithoutProgress { 0 };
    std::shared_ptr<plat::Timer> m_backOffTimer;
    std::optional<plat::HTTPHeaderFields> m_responseHeaders;
    int m_statusCode { -1 };
    // Set while a chunk fetcher is being begun: a refusal reports itself
    // through its callbacks before the begin returns.
    bool m_isStartingChunk { false };
    bool m_didChunkRefuseToStart { false };
    // Stands for the caller in the base fetch when the caller gave no
    // delegate, so that the initial request's end always reaches this class.
    std::shared_ptr<int> m_ownDelegate { std::make_shared<int>(0) };
    // Held from begin until the final callbacks (or a stop).
    std::shared_ptr<FtHTTPUploadFetcher> m_selfWhileUploading;
};
