#pragma once

// The kit's array helpers (NSArray(WkCategory)).

#include "platform/core/Value.hpp"

namespace WkCategory {

// The first element; the null value for an empty array.
const plat::Value& firstObject(const plat::Array& array);
// An element picked at random; the null value for an empty array.
const plat::Value& randomObject(const plat::Array& array);

}
