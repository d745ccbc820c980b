#pragma once
// Random numbers of the formula languages (RAND, NORM) and of the sample
// code that draws normal deviates. The main thread draws from the process
// generator (rand(), seeded at start-up); every other thread has a generator
// and a spare normal deviate of its own, so formulas on worker threads never
// share state.

// A uniform integer from 0 to kFormulaRandMax, like rand().
int FormulaRandom();
constexpr int kFormulaRandMax = 2147483647;

// Seeds the calling thread's generator (srand() on the main thread).
void SeedFormulaRandom(unsigned int seed);

// One standard normal deviate: the waiting spare, else the first of a new
// pair (polar method) whose second is kept per thread as the spare (NORM).
double StandardNormRand();

// One normal deviate with that mean and standard deviation, always from a
// new pair; its second deviate becomes the spare.
double NormRand(double mean, double sd);

// Drops the calling thread's spare deviate.
void ClearNormRandSpare();
