#pragma once

#include "platform/media/MetadataItem.hpp"

#include <string>
#include <vector>

// The settings a clip was shot with travel in its "description" item as a
// JSON object; a re-rendered clip keeps them, with the look it now carries.
namespace ClipMetadata {

// The items a render of a clip stores: the clip's own common items, with
// "filter" in its description set to `lookTitle`. A clip without a
// description (one imported from the album) gets one holding "filter"
// alone: the other settings are not known. A description that is not a
// JSON object is not ours to rewrite and goes across as it is.
std::vector<plat::MetadataItem> itemsForRender(const std::vector<plat::MetadataItem>& clipItems, const std::string& lookTitle);

}
