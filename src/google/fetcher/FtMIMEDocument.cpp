/*
 * Builds a multipart body from parts. Each part is an encoded header block plus a body held in
 * memory or as a file range. Adding a part first screens its headers. generateInputStream then
 * picks a boundary that no part's header block or body contains, searching file bodies a block at
 * a time. It lays out separators, headers, bodies and a closing marker as pieces of one gather
 * stream, summing their sizes as it goes. Parts are held by shared pointer, so the stream reads
 * the same bytes the document holds.
 */
#include "src/google/fetcher/FtMIMEDocument.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/SecureRandom.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Tried as the boundary just as it stands before any random candidate. Later candidates append
// random hex to it.
constexpr const char* kBoundaryBase = "END_OF_PART";
constexpr int kBoundaryTries = 10;
// A file body is searched a block at a time.
constexpr std::size_t kFileSearchBlock = 1 << 20;

// Folds only ASCII A–Z before comparing, so header names order regardless of case. Every other
// byte compares by its value.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
        return lower(x) < lower(y);
    });
}

std::shared_ptr<const plat::Data> utf8Data(std::string_view text)
{
    return std::make_shared<const plat::Data>(text.begin(), text.end());
}

bool fileRangeContainsBytes(const FtFileRange& range, const std::uint8_t* bytes, std::size_t length)
{
    // A missing file, an empty sequence, or a range shorter than the sequence can never match.
    if (!range.file || length == 0 || range.length < length)
        return false;
    // Blocks overlap by one byte less than the sequence, so a run across two
    // blocks is seen whole in the second.
    plat::Data block(kFileSearchBlock + length - 1);
    // Counted from the start of the range. range.offset is added only when reading.
    std::uint64_t position = 0;
    while (position + length <= range.length) {
        std::size_t wanted = std::size_t(std::min<std::uint64_t>(block.size(), range.length - position));
        std::size_t filled = 0;
        // readAtOffset may return fewer bytes than asked, so reads repeat until the block is full
        // or a read gives zero or less.
        while (filled < wanted) {
            std::int64_t count
                = range.file->readAtOffset(range.offset + position + filled, block.data() + filled, wanted - filled);
            if (count <= 0)
                break;
            filled += std::size_t(count);
        }
        if (FtDataContainsBytes(block.data(), filled, bytes, length))
            return true;
        if (filled < wanted) {
            // An unreadable file cannot be searched: count it as colliding, so
            // another boundary is tried rather than trusting unseen bytes.
            plat::logWarningf("FtMIMEDocument: cannot read %s to choose a boundary", range.file->path().c_str());
            return true;
        }
        if (position + wanted >= range.length)
            break;
        // Steps back length - 1 bytes. With a 4-byte sequence, blocks are 1048579 bytes and the
        // second starts at 1048576, rereading the first block's last three bytes.
        position += wanted - (length - 1);
    }
    return false;
}

}

bool FtDataContainsBytes(const std::uint8_t* haystack, std::size_t haystackLength, const std::uint8_t* needle,
    std::size_t needleLength)
{
    if (needleLength == 0 || haystackLength < needleLength)
        return false;
    const std::uint8_t* end = haystack + haystackLength;
    const std::uint8_t* cursor = haystack;
    while (true) {
        cursor = static_cast<const std::uint8_t*>(std::memchr(cursor, needle[0], std::size_t(end - cursor)));
        // Stops once fewer than needleLength bytes remain after a first-byte hit, since no match
        // can fit there.
        if (!cursor || std::size_t(end - cursor) < needleLength)
            return false;
        if (std::memcmp(cursor, needle, needleLength) == 0)
            return true;
        ++cursor;
    }
}

bool FtMIMEPart::isWritableHeader(const std::string& name, const std::string& value)
{
    // The explicit length keeps the NUL. A plain literal would end at it, and NUL would go
    // unchecked.
    constexpr std::string_view lineBreaking("\r\n\0", 3);
    return !name.empty() && name.find_first_of(lineBreaking) == std::string::npos && name.find(':') == std::string::npos
        && value.find_first_of(lineBreaking) == std::string::npos;
}

std::shared_ptr<FtMIMEPart> FtMIMEPart::partWithHeaders(const Headers& headers, FtStreamPiece body)
{
    for (const auto& [name, value] : headers) {
        if (!isWritableHeader(name, value))
            return nullptr;
    }
    return std::make_shared<FtMIMEPart>(headers, std::move(body));
}

FtMIMEPart::FtMIMEPart(const Headers& headers, FtStreamPiece body)
    : m_bodyData(std::move(body))
{
    // A stable sort keeps names that are equal ignoring case in their given order, e.g. "X-A: 1"
    // stays before "x-a: 2".
    Headers sorted = headers;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto& a, const auto& b) { return lessIgnoringCase(a.first, b.first); });
    std::string block;
    for (const auto& [name, value] : sorted) {
        // Refused headers are dropped silently here, whereas partWithHeaders refuses the whole
        // part.
        if (isWritableHeader(name, value))
            block += name + ": " + value + "\r\n";
    }
    // The blank line ends the block even with no headers, so an empty header list gives just the
    // two bytes CRLF.
    block += "\r\n";
    m_headerData = utf8Data(block);
}

bool FtMIMEPart::containsBytes(const std::uint8_t* bytes, std::size_t length) const
{
    if (FtDataContainsBytes(m_headerData->data(), m_headerData->size(), bytes, length))
        return true;
    // A null in-memory body counts as empty and contains nothing.
    if (auto* data = std::get_if<std::shared_ptr<const plat::Data>>(&m_bodyData))
        return *data && FtDataContainsBytes((*data)->data(), (*data)->size(), bytes, length);
    return fileRangeContainsBytes(std::get<FtFileRange>(m_bodyData), bytes, length);
}

bool FtMIMEDocument::addPartWithHeaders(const FtMIMEPart::Headers& headers, FtStreamPiece body)
{
    auto part = FtMIMEPart::partWithHeaders(headers, std::move(body));
    if (!part)
        return false;
    m_parts.push_back(std::move(part));
    return true;
}

std::uint32_t FtMIMEDocument::random()
{
    // Seed 0 means unseeded. With seed 5, calls give 5, 6, 7. After 4294967295 the seed wraps to
    // 0, and later calls use the secure generator.
    if (m_randomSeed == 0)
        return plat::secureRandom32();
    return m_randomSeed++;
}

bool FtMIMEDocument::anyPartContains(const std::string& text) const
{
    // Searches the string's bytes raw, without the terminator.
    auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return std::any_of(m_parts.begin(), m_parts.end(),
        [&](const auto& part) { return part->containsBytes(bytes, text.size()); });
}

std::string FtMIMEDocument::uniqueBoundary()
{
    std::string candidate = kBoundaryBase;
    // Searches the base and then up to nine random candidates. When a tenth would be due, it
    // returns a name built from two random values without searching for it.
    for (int tries = 1; anyPartContains(candidate); ++tries) {
        if (tries == kBoundaryTries) {
            unsigned long first = random();
            unsigned long second = random();
            return plat::format("%08lx_quarnel_%08lx", first, second);
        }
        // %08lx pads to eight hex digits, so 0x1a2b gives END_OF_PART_00001a2b.
        candidate = plat::format("%s_%08lx", kBoundaryBase, static_cast<unsigned long>(random()));
    }
    return candidate;
}

void FtMIMEDocument::generateInputStream(std::shared_ptr<plat::InputStream>* stream, std::uint64_t* length,
    std::string* boundary)
{
    // Chooses the boundary once and hands it back through `boundary`, so the caller can name it in
    // the content type.
    std::string chosen = uniqueBoundary();
    auto separator = utf8Data("\r\n--" + chosen + "\r\n");
    auto endMarker = utf8Data("\r\n--" + chosen + "--\r\n");

    std::vector<FtStreamPiece> pieces;
    std::uint64_t total = 0;
    for (const auto& part : m_parts) {
        // Puts a CRLF-led separator before every part, the first one included, so the stream opens
        // with CRLF.
        pieces.emplace_back(separator);
        pieces.emplace_back(part->header());
        pieces.push_back(part->body());
        // part->length() is header plus body. With boundary END_OF_PART the separator is 17 bytes
        // and the end marker 19, so one part with no headers (2 bytes) and a 5-byte body totals 17
        // + 2 + 5 + 19 = 43.
        total += separator->size() + part->length();
    }
    pieces.emplace_back(endMarker);
    total += endMarker->size();

    // Builds everything regardless of which out-parameters are wanted. Null pointers are simply
    // not written.
    if (stream)
        *stream = FtGatherInputStream::streamWithArray(std::move(pieces));
    if (length)
        *length = total;
    if (boundary)
        *boundary = chosen;
}
