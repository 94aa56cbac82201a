#pragma once

#include "platform/core/FileHandle.hpp"
#include "platform/net/DataInputStream.hpp"
#include "platform/net/InputStream.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

// A byte range of a file, read only when streamed.
struct FtFileRange {
    std::shared_ptr<plat::FileHandle> file;
    std::uint64_t offset { 0 };
    std::uint64_t length { 0 };
};

// Bytes in memory (shared, never copied) or a range of a file.
using FtStreamPiece = std::variant<std::shared_ptr<const plat::Data>, FtFileRange>;

inline FtStreamPiece makeStreamPiece(plat::Data data)
{
    return std::make_shared<const plat::Data>(std::move(data));
}
std::uint64_t streamPieceLength(const FtStreamPiece& piece);

// Reads a list of pieces one after another as one stream. Status, error,
// properties and scheduling are those of a one-byte stream inside it, which
// is read to its end after the last piece so that the delegate hears of the
// end as from any other stream. A file piece that cannot be read makes the
// stream fail with the file's error.
class FtGatherInputStream : public plat::InputStream, public plat::StreamDelegate {
public:
    static std::shared_ptr<FtGatherInputStream> streamWithArray(std::vector<FtStreamPiece> pieces);
    explicit FtGatherInputStream(std::vector<FtStreamPiece> pieces);

    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override;
    bool getBuffer(const std::uint8_t** buffer, std::size_t* length) override { return false; }
    bool hasBytesAvailable() const override { return true; }
    void open() override;
    // Releases the pieces.
    void close() override;

    // The stream itself is its delegate until another is set.
    std::shared_ptr<plat::StreamDelegate> delegate() const override;
    void setDelegate(std::weak_ptr<plat::StreamDelegate> delegate) override;
    void handleEvent(plat::Stream& stream, plat::StreamEvent event) override;

    plat::Value property(const std::string& key) const override { return m_dummyStream->property(key); }
    bool setProperty(plat::Value value, const std::string& key) override
    {
        return m_dummyStream->setProperty(std::move(value), key);
    }
    void scheduleInRunLoop(plat::RunLoop& loop, const std::string& mode) override;
    void removeFromRunLoop(plat::RunLoop& loop, const std::string& mode) override;
    plat::StreamStatus status() const override;
    std::optional<plat::Error> error() const override;

private:
    // Bytes copied from the current piece; -1 when a file piece failed.
    std::int64_t copyFromPiece(const FtStreamPiece& piece, std::uint8_t* buffer, std::size_t room);

    std::vector<FtStreamPiece> m_pieces;
    std::size_t m_pieceIndex { 0 };
    std::uint64_t m_pieceOffset { 0 };
    bool m_hasOtherDelegate { false };
    std::weak_ptr<plat::StreamDelegate> m_delegate;
    std::shared_ptr<plat::DataInputStream> m_dummyStream;
    mutable std::mutex m_errorMutex;
    std::optional<plat::Error> m_pieceError;
};
