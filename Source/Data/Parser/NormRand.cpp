/*
 * Supplies uniform integers and normal deviates to formulas. Each draw goes through FormulaRandom,
 * which uses rand() on the main thread and a lazily seeded generator elsewhere. DrawNormalPair
 * turns such draws into two deviates, returns one and leaves the other in the thread's state,
 * where StandardNormRand looks first.
 */
#include "Source/Data/Parser/NormRand.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

namespace {

// Static initialisation runs on the main thread.
const std::thread::id gMainThread = std::this_thread::get_id();

// Incremented for each thread that seeds itself, so threads seeding at the same clock reading
// still get different seed material.
std::atomic<unsigned long long> gThreadSeedCounter{0};

struct ThreadRandomState {
    std::mt19937 generator;
    bool seeded = false;
    bool hasSpare = false;
    double spare = 0.0;
};

thread_local ThreadRandomState tState;

bool OnMainThread() { return std::this_thread::get_id() == gMainThread; }

}   // namespace

int FormulaRandom()
{
    if (OnMainThread())
        return std::rand();
    if (!tState.seeded) {
        const unsigned long long n = ++gThreadSeedCounter;
        const auto now = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        const auto id = static_cast<unsigned long long>(
            std::hash<std::thread::id>()(std::this_thread::get_id()));
        std::seed_seq seq{static_cast<unsigned>(now), static_cast<unsigned>(now >> 32),
                          static_cast<unsigned>(n), static_cast<unsigned>(id),
                          static_cast<unsigned>(id >> 32)};
        tState.generator.seed(seq);
        tState.seeded = true;
    }
    // The generator gives 32 bits; dropping one leaves 0 to kFormulaRandMax, never a negative int.
    return static_cast<int>(tState.generator() >> 1);
}

void SeedFormulaRandom(unsigned int seed)
{
    if (OnMainThread())
        std::srand(seed);
    else {
        tState.generator.seed(seed);
        tState.seeded = true;
    }
    // A spare from before the seeding would otherwise come out first and spoil a repeatable
    // sequence.
    tState.hasSpare = false;
}

void ClearNormRandSpare() { tState.hasSpare = false; }

namespace {

// Polar method: one standard deviate, the other kept as the spare.
double DrawNormalPair()
{
    double u, v, s;
    do {
        // The factor is 2 / kFormulaRandMax, so 0 maps to -1 and kFormulaRandMax to 1.
        u = FormulaRandom() * 9.313225750491594e-10 - 1.0;
        v = FormulaRandom() * 9.313225750491594e-10 - 1.0;
        // Points outside the unit circle are drawn again, and so is the centre, where the
        // logarithm and the division below would fail.
        s = u * u + v * v;
    } while (s > 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    tState.spare = v * f;
    tState.hasSpare = true;
    return u * f;
}

}   // namespace

double StandardNormRand()
{
    if (tState.hasSpare) {
        tState.hasSpare = false;
        return tState.spare;
    }
    return DrawNormalPair();
}

double NormRand(double mean, double sd) { return mean + sd * DrawNormalPair(); }
