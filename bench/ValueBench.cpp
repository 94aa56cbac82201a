/*
 * Times two operations on plat's value types: finding one key in a dictionary of 4, 64 or 1,024
 * entries, and copying a Value that wraps 100 small dictionaries.
 */
#include "platform/core/Value.hpp"

#include <benchmark/benchmark.h>

static void BM_DictionaryLookup(benchmark::State& state)
{
    plat::Dictionary dictionary;
    for (int i = 0; i < state.range(0); ++i)
        dictionary.set("key" + std::to_string(i), i);
    // The probe is the middle key, e.g. "key32" for 64 entries, so it is always present.
    std::string probe = "key" + std::to_string(state.range(0) / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary.find(probe));
}
BENCHMARK(BM_DictionaryLookup)->Arg(4)->Arg(64)->Arg(1024);

static void BM_DeepCopy(benchmark::State& state)
{
    plat::Array items;
    for (int i = 0; i < 100; ++i)
        items.push_back(plat::Dictionary { { "id", i }, { "name", "clip" }, { "lens", 32.5 } });
    plat::Value value(items);
    for (auto _ : state) {
        // Each pass copies the whole array of 100 three-entry dictionaries built above.
        plat::Value copy = value;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DeepCopy);

BENCHMARK_MAIN();
