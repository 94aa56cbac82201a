#pragma once

#include <string>

namespace plat {

inline constexpr const char* kMetadataKeySpaceCommon = "comn";
inline constexpr const char* kMetadataCommonKeyDescription = "description";

// One metadata item of a movie: a key in a key space and a text value.
// Items of the common key space are stored in the file under their key.
struct MetadataItem {
    std::string keySpace { kMetadataKeySpaceCommon };
    std::string key;
    std::string value;

    bool operator==(const MetadataItem&) const = default;
};

// Whether `key` is one of the common keys every movie format understands.
bool isCommonMetadataKey(const std::string& key);

}
