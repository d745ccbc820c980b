// A per-thread scratch object borrowed for a scope.
#pragma once

#include <utility>

// Work done again and again on one thread (a parse per file read) keeps its
// scratch between runs. The scope takes the
// thread's object and gives it back on leaving; a nested use on the same
// thread finds it taken (empty) and works on its own.
template <class T>
class StThreadScratch {
public:
    explicit StThreadScratch(T& shared) : fShared(shared) { std::swap(fValue, fShared); }
    ~StThreadScratch() { std::swap(fValue, fShared); }
    StThreadScratch(const StThreadScratch&) = delete;
    StThreadScratch& operator=(const StThreadScratch&) = delete;

    T& Get() { return fValue; }

private:
    T& fShared;
    T fValue;
};
