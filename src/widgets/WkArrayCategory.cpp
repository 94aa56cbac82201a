/*
 * Returns references into the array, or the shared null value when the array is empty.
 */
#include "src/widgets/WkArrayCategory.hpp"

#include <random>

namespace WkCategory {

const plat::Value& firstObject(const plat::Array& array)
{
    return array.empty() ? plat::Value::null() : array.front();
}

const plat::Value& randomObject(const plat::Array& array)
{
    if (array.empty())
        return plat::Value::null();
    // Each thread seeds its generator once and reuses it for every later call.
    static thread_local std::mt19937 generator { std::random_device {}() };
    std::uniform_int_distribution<std::size_t> index(0, array.size() - 1);
    return array[index(generator)];
}

}
