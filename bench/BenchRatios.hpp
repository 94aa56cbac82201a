#pragma once

// Project against peer on the same work, in alternating rounds, so that a
// burst of load on the shared machine falls on both alike. Each round gives
// one ratio, project speed over peer speed (above 1: the project is faster);
// a comparison is reported as the median of its rounds with their spread,
// and every comparison a program made is printed again at its end as
// "project / peer" lines, saying what work was compared with what.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct RatioSpread {
    double median { 0 };
    double lowerQuartile { 0 };
    double upperQuartile { 0 };
    double lowest { 0 };
    double highest { 0 };
    int rounds { 0 };
};

inline RatioSpread spreadOf(std::vector<double> ratios)
{
    RatioSpread spread;
    if (ratios.empty())
        return spread;
    std::sort(ratios.begin(), ratios.end());
    auto at = [&](double share) {
        const double position = share * double(ratios.size() - 1);
        const auto below = static_cast<std::size_t>(position);
        const auto above = std::min(below + 1, ratios.size() - 1);
        return ratios[below] + (ratios[above] - ratios[below]) * (position - double(below));
    };
    spread.median = at(0.5);
    spread.lowerQuartile = at(0.25);
    spread.upperQuartile = at(0.75);
    spread.lowest = ratios.front();
    spread.highest = ratios.back();
    spread.rounds = int(ratios.size());
    return spread;
}

template<typename Work>
double secondsFor(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Rounds {
    std::vector<double> ratios;
    std::vector<double> projectSeconds;
    std::vector<double> peerSeconds;
};

inline double medianOf(std::vector<double> values)
{
    return spreadOf(std::move(values)).median;
}

// Each callable does one round of the work and answers its seconds. The
// order alternates, so neither side always runs on a cache the other warmed.
template<typename Project, typename Peer>
Rounds ratiosInAlternatingRounds(int rounds, Project&& project, Peer&& peer)
{
    Rounds result;
    for (int round = 0; round < rounds; ++round) {
        double ours = 0;
        double theirs = 0;
        if (round % 2 == 0) {
            ours = project();
            theirs = peer();
        } else {
            theirs = peer();
            ours = project();
        }
        if (ours > 0 && theirs > 0) {
            result.ratios.push_back(theirs / ours);
            result.projectSeconds.push_back(ours);
            result.peerSeconds.push_back(theirs);
        }
    }
    return result;
}

struct Comparison {
    std::string work;
    std::string peer;
    RatioSpread spread;
    double projectSeconds { 0 };
    double peerSeconds { 0 };
};

inline std::vector<Comparison>& comparisons()
{
    static std::vector<Comparison> all;
    return all;
}

// Keeps a comparison for the summary.
inline RatioSpread keepComparison(const std::string& work, const std::string& peer, const Rounds& rounds)
{
    const RatioSpread spread = spreadOf(rounds.ratios);
    comparisons().push_back({ work, peer, spread, medianOf(rounds.projectSeconds), medianOf(rounds.peerSeconds) });
    return spread;
}

// Sets the benchmark's counters and keeps the comparison for the summary.
inline void reportComparison(benchmark::State& state, const std::string& work, const std::string& peer, const Rounds& rounds)
{
    const RatioSpread spread = keepComparison(work, peer, rounds);
    state.counters["ratio"] = spread.median;
    state.counters["ratio_q1"] = spread.lowerQuartile;
    state.counters["ratio_q3"] = spread.upperQuartile;
    state.counters["rounds"] = spread.rounds;
    state.counters["project_s"] = medianOf(rounds.projectSeconds);
    state.counters["peer_s"] = medianOf(rounds.peerSeconds);
}

inline void printComparisons()
{
    if (comparisons().empty())
        return;
    std::printf("\nproject / peer, speed on the same work (median of alternating rounds; middle half; all rounds;"
                " median seconds a round, project and peer):\n");
    for (const auto& c : comparisons())
        std::printf("  %.2f  (%.2f-%.2f; %.2f-%.2f; %d rounds; %.4g s / %.4g s)  %s, against %s\n", c.spread.median,
            c.spread.lowerQuartile, c.spread.upperQuartile, c.spread.lowest, c.spread.highest, c.spread.rounds,
            c.projectSeconds, c.peerSeconds, c.work.c_str(), c.peer.c_str());
}

// A main that runs the benchmarks asked for, then prints the comparisons.
inline int runBenchmarksAndPrintComparisons(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printComparisons();
    return 0;
}

}
