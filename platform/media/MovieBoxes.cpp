/*
 * Finds the top-level boxes of a movie file through pread on a descriptor, parses the movie header
 * into a tree in memory, and writes it back with each size recomputed. Only a few box types are
 * split into children; any other box stays a byte payload that callers parse again when they need
 * what is inside. sampleEnds adds up each track's sample durations across the fragments, using the
 * trex defaults read from the header, and both fragmentedMovieSeconds and completeFragmentedHeader
 * build on those end times. completeFragmentedHeader patches durations and edit lists in the tree,
 * serializes it, and pads it with a free box to exactly the bytes the old header and its trailing
 * free box took. Every parse refuses a size that runs past its parent, and headers, indexes and
 * fragments above a size cap are not read.
 */
#include "platform/media/MovieBoxes.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <limits>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace plat::movieboxes {

namespace {

// A box at the top of the file: its four-character type, where its header starts, and its full
// size including that header.
struct TopLevelBox {
    std::string type;
    std::int64_t offset { 0 };
    std::int64_t size { 0 };
};

// A box of the header, parsed as far as completing it needs: the boxes
// named in isContainer are split into their children, the rest kept whole.
struct Box {
    std::string type;
    // Bytes after the box header, kept for leaves only; a container's body lives in children
    // instead.
    std::vector<std::uint8_t> payload;
    std::vector<Box> children;
    // Set for the types isContainer names; serialize then rebuilds the body from children and
    // ignores payload.
    bool container { false };
};

// Big-endian, as every box field is; the caller must have four readable bytes at `at`.
std::uint32_t read32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

std::uint64_t read64(const std::uint8_t* at) { return std::uint64_t(read32(at)) << 32 | read32(at + 4); }

void write32(std::uint8_t* at, std::uint32_t value)
{
    at[0] = std::uint8_t(value >> 24);
    at[1] = std::uint8_t(value >> 16);
    at[2] = std::uint8_t(value >> 8);
    at[3] = std::uint8_t(value);
}

void write64(std::uint8_t* at, std::uint64_t value)
{
    write32(at, std::uint32_t(value >> 32));
    write32(at + 4, std::uint32_t(value));
}

// Loops because pread may return fewer bytes than asked; EINTR retries, while an error or end of
// file before count is reached gives false, possibly with part of `into` already filled.
bool readAt(int fd, void* into, std::size_t count, std::int64_t offset)
{
    auto* bytes = static_cast<std::uint8_t*>(into);
    while (count > 0) {
        const ssize_t got = pread(fd, bytes, count, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        count -= std::size_t(got);
        offset += got;
    }
    return true;
}

// The whole boxes at the top of the file, in order, or the first `most`
// of them; a box cut short by the file's end, and whatever follows it, is
// left out.
std::vector<TopLevelBox> topLevelBoxes(int fd, std::size_t most = std::numeric_limits<std::size_t>::max())
{
    std::vector<TopLevelBox> boxes;
    struct stat status { };
    if (fstat(fd, &status) != 0)
        return boxes;
    const std::int64_t fileSize = status.st_size;
    std::int64_t offset = 0;
    // Eight bytes are the smallest box header; the walk stops at the first box it cannot trust, so
    // no later box is reported.
    while (offset + 8 <= fileSize && boxes.size() < most) {
        std::uint8_t header[16];
        if (!readAt(fd, header, 8, offset))
            break;
        std::int64_t size = read32(header);
        std::int64_t headerSize = 8;
        // Size 1 means a 64-bit size follows the type, making the header 16 bytes; a size beyond
        // int64 stops the walk.
        if (size == 1) {
            if (offset + 16 > fileSize || !readAt(fd, header + 8, 8, offset + 8))
                break;
            const std::uint64_t largeSize = read64(header + 8);
            if (largeSize > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                break;
            size = std::int64_t(largeSize);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - offset;
        }
        // Rejects a size smaller than its own header, which would never advance the offset, and
        // one running past the file: size 4096 at offset 1000 in a 3000-byte file stops here.
        if (size < headerSize || size > fileSize - offset)
            break;
        boxes.push_back({ std::string(reinterpret_cast<const char*>(header + 4), 4), offset, size });
        offset += size;
    }
    return boxes;
}

// Only these are split into children; moof and traf stay payloads, which sampleEnds parses level
// by level.
bool isContainer(const std::string& type)
{
    return type == "moov" || type == "trak" || type == "mdia" || type == "mvex" || type == "edts";
}

// Appends every box of data[0, size) to `into`, recursing into containers, with the same size
// rules as topLevelBoxes and 0 meaning the rest of the buffer. False at the first box that does
// not fit, leaving `into` partly filled.
bool parseBoxes(const std::uint8_t* data, std::size_t size, std::vector<Box>& into)
{
    std::size_t offset = 0;
    while (offset < size) {
        if (size - offset < 8)
            return false;
        std::uint64_t boxSize = read32(data + offset);
        std::size_t headerSize = 8;
        if (boxSize == 1) {
            if (size - offset < 16)
                return false;
            boxSize = read64(data + offset + 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = size - offset;
        }
        if (boxSize < headerSize || boxSize > size - offset)
            return false;
        Box box;
        box.type.assign(reinterpret_cast<const char*>(data + offset + 4), 4);
        const std::uint8_t* body = data + offset + headerSize;
        const std::size_t bodySize = std::size_t(boxSize) - headerSize;
        if (isContainer(box.type)) {
            box.container = true;
            if (!parseBoxes(body, bodySize, box.children))
                return false;
        } else {
            box.payload.assign(body, body + bodySize);
        }
        into.push_back(std::move(box));
        offset += std::size_t(boxSize);
    }
    return true;
}

// The size is computed after the body, so edited children change their parents' sizes, and a box
// read with a 64-bit size is written back with the 32-bit form. False above 32 bits, with `out`
// then holding a partial box.
bool serialize(const Box& box, std::vector<std::uint8_t>& out)
{
    const std::size_t start = out.size();
    // Room for size and type; the size is filled in once the body length is known.
    out.resize(start + 8);
    std::copy(box.type.begin(), box.type.end(), out.begin() + std::ptrdiff_t(start) + 4);
    if (box.container) {
        for (const auto& child : box.children)
            if (!serialize(child, out))
                return false;
    } else {
        out.insert(out.end(), box.payload.begin(), box.payload.end());
    }
    const std::size_t size = out.size() - start;
    if (size > std::numeric_limits<std::uint32_t>::max())
        return false;
    write32(out.data() + start, std::uint32_t(size));
    return true;
}

// The first child of that type, or null; the pointer points into parent.children, so any insert
// into that vector can invalidate it.
Box* child(Box& parent, const char* type)
{
    for (auto& box : parent.children)
        if (box.type == type)
            return &box;
    return nullptr;
}

Box makeLeaf(const char* type, std::vector<std::uint8_t> payload)
{
    Box box;
    box.type = type;
    box.payload = std::move(payload);
    return box;
}

// A duration field of a full box: 64 bits in version 1, else 32. False
// when the payload is too short or the value does not fit.
bool setDuration(Box& box, std::size_t version0Offset, std::size_t version1Offset, std::uint64_t value)
{
    auto& bytes = box.payload;
    if (bytes.empty())
        return false;
    // The version is the first payload byte; version 1 writes the 64-bit field, such as mvhd's
    // duration at 24 instead of 16, and takes any value.
    if (bytes[0] == 1) {
        if (bytes.size() < version1Offset + 8)
            return false;
        write64(bytes.data() + version1Offset, value);
        return true;
    }
    // Version 0 holds only 32 bits; a larger value leaves the box untouched and gives false.
    if (bytes.size() < version0Offset + 4 || value > std::numeric_limits<std::uint32_t>::max())
        return false;
    write32(bytes.data() + version0Offset, std::uint32_t(value));
    return true;
}

std::optional<std::uint32_t> timescaleOf(const Box& header)
{
    // mvhd and mdhd share the layout up to the duration.
    const auto& bytes = header.payload;
    // Version 1 has 64-bit creation and modification times, moving the timescale from 12 to 20. A
    // zero timescale is refused, since callers divide by it.
    const std::size_t at = !bytes.empty() && bytes[0] == 1 ? 20 : 12;
    if (bytes.size() < at + 4 || read32(bytes.data() + at) == 0)
        return std::nullopt;
    return read32(bytes.data() + at);
}

std::optional<std::uint32_t> trackIdOf(const Box& trackHeader)
{
    const auto& bytes = trackHeader.payload;
    // tkhd's track ID sits where mdhd's timescale does: after the version, the flags and the two
    // times.
    const std::size_t at = !bytes.empty() && bytes[0] == 1 ? 20 : 12;
    if (bytes.size() < at + 4)
        return std::nullopt;
    return read32(bytes.data() + at);
}

std::uint64_t rescale(std::uint64_t value, std::uint32_t to, std::uint32_t from)
{
    // Converts a count in timescale `from` to timescale `to`, rounding to nearest: 1001 at 30000
    // into 1000 is 33.37, so 33. Callers pass timescales that timescaleOf checked to be nonzero.
    const long double exact = static_cast<long double>(value) * to / from;
    return static_cast<std::uint64_t>(exact + 0.5L);
}

// Where each track's samples end, in its media timescale, from the sample
// durations of every fragment; `defaultDurations` are the "trex" ones.
std::map<std::uint32_t, std::uint64_t> sampleEnds(
    int fd, const std::vector<TopLevelBox>& boxes, const std::map<std::uint32_t, std::uint32_t>& defaultDurations)
{
    std::map<std::uint32_t, std::uint64_t> ends;
    for (const auto& top : boxes) {
        // Fragments over 64 MiB are not read, so their samples add nothing to any track's end.
        if (top.type != "moof" || top.size > (64 << 20))
            continue;
        std::vector<std::uint8_t> bytes(std::size_t(top.size));
        if (!readAt(fd, bytes.data(), bytes.size(), top.offset))
            continue;
        std::vector<Box> fragment;
        // A moof is read as a leaf, then its track runs one by one.
        if (!parseBoxes(bytes.data(), bytes.size(), fragment) || fragment.size() != 1)
            continue;
        std::vector<Box> trackFragments;
        // The moof's children come from its payload, since moof is not a container; traf payloads
        // get the same treatment below.
        if (!parseBoxes(fragment[0].payload.data(), fragment[0].payload.size(), trackFragments))
            continue;
        for (auto& trackFragment : trackFragments) {
            if (trackFragment.type != "traf")
                continue;
            std::vector<Box> parts;
            if (!parseBoxes(trackFragment.payload.data(), trackFragment.payload.size(), parts))
                continue;
            std::optional<std::uint32_t> trackId;
            std::optional<std::uint64_t> decodeTime;
            std::uint32_t defaultDuration = 0;
            std::uint64_t total = 0;
            for (const auto& part : parts) {
                const auto& p = part.payload;
                // tfhd: 24-bit flags, then the track ID; the optional base data offset (0x01, 8
                // bytes) and sample description index (0x02, 4 bytes) come before the default
                // duration (0x08). With flags 0x0A it is read at 12. A trex default is replaced by
                // this one, and a trun seen before any tfhd uses 0.
                if (part.type == "tfhd" && p.size() >= 8) {
                    const std::uint32_t flags = read32(p.data()) & 0xFFFFFF;
                    trackId = read32(p.data() + 4);
                    if (auto known = defaultDurations.find(*trackId); known != defaultDurations.end())
                        defaultDuration = known->second;
                    std::size_t at = 8 + (flags & 0x01 ? 8 : 0) + (flags & 0x02 ? 4 : 0);
                    if (flags & 0x08 && p.size() >= at + 4)
                        defaultDuration = read32(p.data() + at);
                } else if (part.type == "tfdt" && p.size() >= 8) {
                    // The base decode time, 64-bit in version 1: where this fragment starts on the
                    // track's media timeline.
                    decodeTime = p[0] == 1 && p.size() >= 12 ? read64(p.data() + 4) : read32(p.data() + 4);
                } else if (part.type == "trun" && p.size() >= 8) {
                    // trun: the optional data offset (0x01) and first sample flags (0x04) come
                    // before the samples, and each of the four per-sample fields 0x100 to 0x800
                    // adds 4 bytes. Flags 0x301 give at 12 and stride 8, so durations sit at 12,
                    // 20, 28.
                    const std::uint32_t flags = read32(p.data()) & 0xFFFFFF;
                    const std::uint32_t count = read32(p.data() + 4);
                    std::size_t at = 8 + (flags & 0x01 ? 4 : 0) + (flags & 0x04 ? 4 : 0);
                    const std::size_t stride = 4u * std::size_t(std::popcount(flags & 0xF00));
                    // No per-sample fields: every sample has the default duration.
                    if (!stride) {
                        total += std::uint64_t(count) * defaultDuration;
                        continue;
                    }
                    // A run whose samples would pass the payload's end is skipped whole; dividing
                    // avoids overflow from multiplying count by stride.
                    if ((p.size() - std::min(p.size(), at)) / stride < count)
                        continue;
                    for (std::uint32_t sample = 0; sample < count; ++sample, at += stride)
                        total += flags & 0x100 ? read32(p.data() + at) : defaultDuration;
                }
            }
            if (!trackId)
                continue;
            // Without tfdt a fragment continues from the track's previous end; with tfdt 90000 and
            // 45000 of samples, the end becomes 135000. max keeps a fragment placed earlier on the
            // timeline from pulling the end back.
            const std::uint64_t start = decodeTime ? *decodeTime : ends[*trackId];
            ends[*trackId] = std::max(ends[*trackId], start + total);
        }
    }
    return ends;
}

// The random-access index counts fragments at the muxer's offsets, which
// do not know the free box after the header.
void correctRandomAccessIndex(int fd, const std::vector<TopLevelBox>& boxes, std::int64_t shiftFrom, std::int64_t shiftBy)
{
    for (const auto& top : boxes) {
        // Index boxes over 16 MiB are left unchanged.
        if (top.type != "mfra" || top.size > (16 << 20))
            continue;
        std::vector<std::uint8_t> bytes(std::size_t(top.size));
        // A failed read or any malformed part returns at once, so nothing is written for this or
        // any later index.
        if (!readAt(fd, bytes.data(), bytes.size(), top.offset))
            return;
        // Its parts, walked in place; anything but plain 32-bit box sizes
        // is left alone.
        if (read32(bytes.data()) != top.size)
            return;
        std::size_t boxAt = 8;
        while (boxAt + 8 <= bytes.size()) {
            const std::size_t partSize = read32(bytes.data() + boxAt);
            if (partSize < 8 || partSize > bytes.size() - boxAt)
                return;
            // tfra: after version and flags come the track ID, a word whose low six bits give the
            // byte lengths, less one, of the traf, trun and sample numbers, and the entry count.
            // Entries start 16 bytes into the payload, hence at least 24 bytes with the box
            // header.
            if (std::equal(bytes.begin() + std::ptrdiff_t(boxAt) + 4, bytes.begin() + std::ptrdiff_t(boxAt) + 8, "tfra")
                && partSize >= 24) {
                std::uint8_t* p = bytes.data() + boxAt + 8;
                const bool wide = p[0] == 1;
                const std::uint32_t lengths = read32(p + 8);
                const std::uint32_t count = read32(p + 12);
                // Each entry holds its time and moof offset, 8 bytes each in version 1 and 4 in
                // version 0, then the three numbers; with all lengths 0 a version 0 entry is 8 + 3
                // = 11 bytes.
                const std::size_t entrySize
                    = (wide ? 16 : 8) + ((lengths >> 4) & 3) + 1 + ((lengths >> 2) & 3) + 1 + (lengths & 3) + 1;
                if ((partSize - 24) / entrySize < count)
                    return;
                for (std::uint32_t entry = 0; entry < count; ++entry) {
                    std::uint8_t* at = p + 16 + entry * entrySize + (wide ? 8 : 4);
                    const std::uint64_t offset = wide ? read64(at) : read32(at);
                    // Only offsets at or past shiftFrom move: with shiftFrom 1000 and shiftBy 512,
                    // 1200 becomes 1712 and 900 stays. A 32-bit offset that would pass 32 bits is
                    // left as it was.
                    if (offset < std::uint64_t(shiftFrom))
                        continue;
                    const std::uint64_t moved = offset + std::uint64_t(shiftBy);
                    if (wide)
                        write64(at, moved);
                    else if (moved <= std::numeric_limits<std::uint32_t>::max())
                        write32(at, std::uint32_t(moved));
                }
            }
            boxAt += partSize;
        }
        // The whole index is written back in place; its size does not change.
        writeFully(fd, bytes.data(), bytes.size(), top.offset);
    }
}

}

// Loops over short writes; a write that makes no progress sets errno to EIO, so every false return
// comes with errno set.
bool writeFully(int fd, const void* from, std::size_t count, std::int64_t offset)
{
    const auto* bytes = static_cast<const std::uint8_t*>(from);
    while (count > 0) {
        const ssize_t put = pwrite(fd, bytes, count, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes += put;
        count -= std::size_t(put);
        offset += put;
    }
    return true;
}

std::optional<std::int64_t> playableLength(int fd)
{
    // Whole boxes only: a box cut short at the file's end, and anything after it, is already left
    // out.
    const auto boxes = topLevelBoxes(fd);
    bool header = false, samples = false, fragments = false;
    std::optional<std::int64_t> fragmentsEnd;
    for (std::size_t index = 0; index < boxes.size(); ++index) {
        const auto& type = boxes[index].type;
        header = header || type == "moov";
        samples = samples || type == "mdat";
        fragments = fragments || type == "moof";
        // A moof counts as a whole fragment only with an mdat right after it and a moov somewhere
        // before it.
        if (header && type == "moof" && index + 1 < boxes.size() && boxes[index + 1].type == "mdat")
            fragmentsEnd = boxes[index + 1].offset + boxes[index + 1].size;
    }
    if (fragments) {
        // With moof boxes present, unless at least one such pair exists, nothing is playable.
        if (!fragmentsEnd)
            return std::nullopt;
        // Whole boxes after the last fragment (the index at the end) stay;
        // a fragment's own index without its samples does not.
        const auto& last = boxes.back();
        // moov, free, moof, mdat, moof gives the last moof's offset; with an mfra in last place
        // instead, the end of the mfra.
        return last.type == "moof" ? last.offset : last.offset + last.size;
    }
    // Unfragmented: a moov and an mdat anywhere, in either order, make every whole box count.
    if (header && samples)
        return boxes.back().offset + boxes.back().size;
    return std::nullopt;
}

std::optional<double> fragmentedMovieSeconds(int fd)
{
    const auto length = playableLength(fd);
    if (!length)
        return std::nullopt;
    auto boxes = topLevelBoxes(fd);
    // A last index without its samples plays nothing.
    std::erase_if(boxes, [&](const auto& box) { return box.offset + box.size > *length; });
    auto movie = std::find_if(boxes.begin(), boxes.end(), [](const auto& box) { return box.type == "moov"; });
    // The header is read whole, and one over 16 MiB is refused.
    if (movie == boxes.end() || movie->size > (16 << 20))
        return std::nullopt;
    std::vector<std::uint8_t> bytes(std::size_t(movie->size));
    std::vector<Box> parsed;
    if (!readAt(fd, bytes.data(), bytes.size(), movie->offset) || !parseBoxes(bytes.data(), bytes.size(), parsed)
        || parsed.size() != 1)
        return std::nullopt;
    Box* extends = child(parsed[0], "mvex");
    if (!extends)
        return std::nullopt;
    std::map<std::uint32_t, std::uint32_t> defaultDurations;
    for (const auto& box : extends->children)
        if (box.type == "trex" && box.payload.size() >= 24)
            defaultDurations[read32(box.payload.data() + 4)] = read32(box.payload.data() + 12);
    const auto ends = sampleEnds(fd, boxes, defaultDurations);
    std::optional<double> longest;
    for (auto& track : parsed[0].children) {
        Box* trackHeader = track.type == "trak" ? child(track, "tkhd") : nullptr;
        Box* media = trackHeader ? child(track, "mdia") : nullptr;
        Box* mediaHeader = media ? child(*media, "mdhd") : nullptr;
        const auto trackId = trackHeader ? trackIdOf(*trackHeader) : std::nullopt;
        const auto timescale = mediaHeader ? timescaleOf(*mediaHeader) : std::nullopt;
        const auto end = trackId ? ends.find(*trackId) : ends.end();
        if (!timescale || end == ends.end())
            continue;
        // The first edit's start: the sound encoder's priming, hidden.
        std::uint64_t hidden = 0;
        Box* edits = child(track, "edts");
        Box* editList = edits ? child(*edits, "elst") : nullptr;
        // Only a list with an entry; the first entry's media time is signed, so -1, an empty edit,
        // hides nothing.
        if (editList && editList->payload.size() >= 8 && read32(editList->payload.data() + 4) > 0) {
            const auto& p = editList->payload;
            const bool wide = p[0] == 1;
            if (p.size() >= (wide ? 28u : 20u)) {
                const std::int64_t mediaTime = wide ? std::int64_t(read64(p.data() + 16)) : std::int32_t(read32(p.data() + 12));
                hidden = mediaTime > 0 ? std::uint64_t(mediaTime) : 0;
            }
        }
        // Samples ending at 481024 with 1024 hidden at timescale 48000 give 10 seconds; min stops
        // the subtraction wrapping when the edit hides more than the samples cover.
        const double seconds = double(end->second - std::min(end->second, hidden)) / *timescale;
        longest = std::max(longest.value_or(0.0), seconds);
    }
    // Nothing when no track had both a timescale and samples in a whole fragment.
    return longest;
}

bool headerAwaitsCompletion(int fd)
{
    // The header comes first: a long movie's fragments need not be walked.
    const auto boxes = topLevelBoxes(fd, 8);
    auto movie = std::find_if(boxes.begin(), boxes.end(), [](const auto& box) { return box.type == "moov"; });
    if (movie == boxes.end() || movie + 1 == boxes.end() || (movie + 1)->type != "free" || movie->size > (16 << 20))
        return false;
    std::vector<std::uint8_t> bytes(std::size_t(movie->size));
    std::vector<Box> parsed;
    if (!readAt(fd, bytes.data(), bytes.size(), movie->offset) || !parseBoxes(bytes.data(), bytes.size(), parsed)
        || parsed.size() != 1)
        return false;
    Box* movieHeader = child(parsed[0], "mvhd");
    if (!movieHeader || !child(parsed[0], "mvex") || movieHeader->payload.empty())
        return false;
    const auto& header = movieHeader->payload;
    const bool wide = header[0] == 1;
    // mvhd's duration follows its timescale: at 16 in version 0 and 24 in version 1.
    const std::size_t at = wide ? 24 : 16;
    if (header.size() < at + (wide ? 8 : 4))
        return false;
    // A duration of 0 alone marks the header as unfinished.
    return (wide ? read64(header.data() + at) : read32(header.data() + at)) == 0;
}

std::optional<std::string> completeFragmentedHeader(int fd, std::optional<std::pair<std::int64_t, std::int64_t>> logicalShift)
{
    const auto boxes = topLevelBoxes(fd);
    auto movie = std::find_if(boxes.begin(), boxes.end(), [](const auto& box) { return box.type == "moov"; });
    if (movie == boxes.end())
        return "no movie header";
    // The new header may take the old one's bytes and those of the free box right after it, no
    // more, so no box behind them moves.
    std::int64_t room = movie->size;
    if (movie + 1 != boxes.end() && (movie + 1)->type == "free")
        room += (movie + 1)->size;
    if (movie->size > (16 << 20))
        return "the movie header is too large";

    std::vector<std::uint8_t> bytes(std::size_t(movie->size));
    if (!readAt(fd, bytes.data(), bytes.size(), movie->offset))
        return "the movie header cannot be read";
    std::vector<Box> parsed;
    if (!parseBoxes(bytes.data(), bytes.size(), parsed) || parsed.size() != 1)
        return "the movie header is malformed";
    Box& moov = parsed[0];
    Box* movieHeader = child(moov, "mvhd");
    if (!movieHeader)
        return "no mvhd";
    const auto movieTimescale = timescaleOf(*movieHeader);
    if (!movieTimescale)
        return "no movie timescale";

    Box* extends = child(moov, "mvex");
    if (!extends)
        return "not a fragmented movie";
    std::map<std::uint32_t, std::uint32_t> defaultDurations;
    for (const auto& box : extends->children)
        if (box.type == "trex" && box.payload.size() >= 24)
            defaultDurations[read32(box.payload.data() + 4)] = read32(box.payload.data() + 12);
    // Every whole moof in the file counts, including one after the playable length.
    const auto ends = sampleEnds(fd, boxes, defaultDurations);

    std::uint64_t movieDuration = 0;
    for (auto& track : moov.children) {
        if (track.type != "trak")
            continue;
        Box* trackHeader = child(track, "tkhd");
        Box* media = child(track, "mdia");
        Box* mediaHeader = media ? child(*media, "mdhd") : nullptr;
        if (!trackHeader || !mediaHeader)
            continue;
        const auto trackId = trackIdOf(*trackHeader);
        const auto mediaTimescale = timescaleOf(*mediaHeader);
        const auto end = trackId ? ends.find(*trackId) : ends.end();
        if (!mediaTimescale || end == ends.end())
            continue;
        const std::uint64_t mediaDuration = end->second;
        // The media duration, in media timescale, is left as it was when it needs 64 bits in a
        // version 0 mdhd.
        setDuration(*mediaHeader, 16, 24, mediaDuration);

        // Each open edit (duration 0, "to the end") now ends with the samples.
        Box* edits = child(track, "edts");
        Box* editList = edits ? child(*edits, "elst") : nullptr;
        std::uint64_t presentation = 0;
        if (editList && editList->payload.size() >= 8) {
            auto& p = editList->payload;
            const bool wide = p[0] == 1;
            const std::size_t entrySize = wide ? 20 : 12;
            const std::uint32_t count = read32(p.data() + 4);
            // Checked before any entry is changed; the division avoids overflow from multiplying
            // count by entrySize.
            if ((p.size() - 8) / entrySize < count)
                return "a malformed edit list";
            for (std::uint32_t entry = 0; entry < count; ++entry) {
                std::uint8_t* at = p.data() + 8 + entry * entrySize;
                std::uint64_t duration = wide ? read64(at) : read32(at);
                const std::int64_t mediaTime = wide ? std::int64_t(read64(at + 8)) : std::int32_t(read32(at + 4));
                // An empty edit (media time -1) and an edit with a set length keep their
                // durations.
                if (duration == 0 && mediaTime >= 0) {
                    // Samples ending at 480000 at 48000 with media time 1024 and movie timescale
                    // 1000: 478976 shown, 9978.67 rounded to 9979.
                    const std::uint64_t shown = mediaDuration > std::uint64_t(mediaTime) ? mediaDuration - std::uint64_t(mediaTime) : 0;
                    duration = rescale(shown, *movieTimescale, *mediaTimescale);
                    if (wide)
                        write64(at, duration);
                    else if (duration <= std::numeric_limits<std::uint32_t>::max())
                        write32(at, std::uint32_t(duration));
                    else
                        return "a duration too long for the edit list";
                }
                // Edit durations are in the movie timescale, so their sum is the track's
                // presentation length.
                presentation += duration;
            }
        } else {
            // Without a usable list, one edit shows every sample from media time 0 at normal
            // speed.
            presentation = rescale(mediaDuration, *movieTimescale, *mediaTimescale);
            if (presentation > std::numeric_limits<std::uint32_t>::max())
                return "a duration too long for the edit list";
            // Version 0 payload: flags 0, count 1 at 4, duration at 8, media time 0 at 12, and
            // rate 1.0 in 16.16 fixed point at 16.
            std::vector<std::uint8_t> entry(20, 0);
            write32(entry.data() + 4, 1);
            write32(entry.data() + 8, std::uint32_t(presentation));
            write32(entry.data() + 16, 0x00010000);
            Box newEdits;
            newEdits.type = "edts";
            newEdits.container = true;
            newEdits.children.push_back(makeLeaf("elst", std::move(entry)));
            // An edts without a usable elst is replaced; otherwise the new one goes right after
            // tkhd.
            if (edits)
                *edits = std::move(newEdits);
            else
                track.children.insert(track.children.begin() + (trackHeader - track.children.data()) + 1, std::move(newEdits));
            // The insert may reallocate track.children, so the tkhd pointer is fetched again
            // before use.
            trackHeader = child(track, "tkhd");
        }
        // The track duration is in movie timescale, the sum of its edits.
        setDuration(*trackHeader, 20, 28, presentation);
        movieDuration = std::max(movieDuration, presentation);
    }
    // Failure here returns before anything is written.
    if (!setDuration(*movieHeader, 16, 24, movieDuration))
        return "a movie duration too long for its header";

    Box* extendsHeader = child(*extends, "mehd");
    // A missing mehd is made version 1 only when the duration needs 64 bits, and placed first in
    // mvex.
    if (!extendsHeader) {
        const bool wide = movieDuration > std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint8_t> payload(wide ? 12 : 8, 0);
        payload[0] = wide ? 1 : 0;
        extends->children.insert(extends->children.begin(), makeLeaf("mehd", std::move(payload)));
        extendsHeader = &extends->children.front();
    }
    if (!setDuration(*extendsHeader, 4, 4, movieDuration))
        return "a movie duration too long for its extends header";

    std::vector<std::uint8_t> header;
    if (!serialize(moov, header))
        return "the completed header is too large";
    // The spare bytes become a free box, which needs at least its own 8-byte header: room 1712 and
    // a 1300-byte header leave 412, while 5 spare bytes could not be filled.
    const std::int64_t spare = room - std::int64_t(header.size());
    if (spare < 0 || (spare > 0 && spare < 8))
        return "no room for the completed header";
    if (spare > 0) {
        const std::size_t at = header.size();
        header.resize(header.size() + std::size_t(spare), 0);
        write32(header.data() + at, std::uint32_t(spare));
        std::copy_n("free", 4, header.begin() + std::ptrdiff_t(at) + 4);
    }
    // The index is patched in the file before the header write, through its own writes.
    if (logicalShift)
        correctRandomAccessIndex(fd, boxes, logicalShift->first, logicalShift->second);
    // One write: a process killed around it leaves the old header or the new.
    if (!writeFully(fd, header.data(), header.size(), movie->offset))
        return "the completed header cannot be written";
    // Nothing means the header was completed.
    return std::nullopt;
}

}
