/*
 * Tests a key against a fixed list of 23 common metadata key names by linear search.
 */
#include "platform/media/MetadataItem.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace plat {

bool isCommonMetadataKey(const std::string& key)
{
    static constexpr std::array<std::string_view, 23> kCommonKeys { "title", "creator", "subject", "description",
        "publisher", "contributor", "creationDate", "lastModifiedDate", "type", "format", "identifier", "source",
        "language", "relation", "location", "copyright", "album", "artist", "artwork", "author", "make", "model",
        "software" };
    // Matching is exact and case-sensitive; a key differing only in letter case is not common.
    return std::find(kCommonKeys.begin(), kCommonKeys.end(), key) != kCommonKeys.end();
}

}
