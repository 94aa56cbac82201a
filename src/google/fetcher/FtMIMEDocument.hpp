#pragma once

#include "platform/core/Value.hpp"
#include "src/google/fetcher/FtGatherInputStream.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One part of a multipart body: its header block, already encoded, and its
// body, in memory or a range of a file read only when streamed.
//
// A header name or value holding CR, LF or NUL (or a name that is empty or
// holds a colon) would write lines of its own into the document: such
// headers are refused, never written.
class FtMIMEPart {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // Nullptr when a header is refused.
    static std::shared_ptr<FtMIMEPart> partWithHeaders(const Headers& headers, FtStreamPiece body);
    // Writes only the headers that are not refused.
    FtMIMEPart(const Headers& headers, FtStreamPiece body);
    static bool isWritableHeader(const std::string& name, const std::string& value);

    // Whether `bytes` occur in the header block or in the body (each
    // searched alone: a run across the two is not found).
    bool containsBytes(const std::uint8_t* bytes, std::size_t length) const;

    const std::shared_ptr<const plat::Data>& header() const { return m_headerData; }
    const FtStreamPiece& body() const { return m_bodyData; }
    std::uint64_t length() const { return m_headerData->size() + streamPieceLength(m_bodyData); }

private:
    std::shared_ptr<const plat::Data> m_headerData;
    FtStreamPiece m_bodyData;
};

// A multipart body assembled from parts, with a boundary found in none of
// them, handed out as one stream and its length without copying the parts'
// bytes into one buffer.
class FtMIMEDocument {
public:
    static std::shared_ptr<FtMIMEDocument> MIMEDocument() { return std::make_shared<FtMIMEDocument>(); }

    // False, adding nothing, when a header is refused.
    bool addPartWithHeaders(const FtMIMEPart::Headers& headers, FtStreamPiece body);
    // 0: the system's secure generator; else repeatable values from `seed` on.
    void seedRandomWith(std::uint32_t seed) { m_randomSeed = seed; }
    std::uint32_t random();
    std::string uniqueBoundary();

    // Each out-parameter may be null.
    void generateInputStream(std::shared_ptr<plat::InputStream>* stream, std::uint64_t* length,
        std::string* boundary);

    const std::vector<std::shared_ptr<FtMIMEPart>>& parts() const { return m_parts; }

private:
    bool anyPartContains(const std::string& text) const;

    std::vector<std::shared_ptr<FtMIMEPart>> m_parts;
    std::uint32_t m_randomSeed { 0 };
};

// Whether `needle` occurs in `haystack`: each occurrence of the first byte
// is tried in turn.
bool FtDataContainsBytes(const std::uint8_t* haystack, std::size_t haystackLength, const std::uint8_t* needle,
    std::size_t needleLength);
