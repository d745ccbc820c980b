#pragma once
// One service slot swapped for one scope: the constructor installs the given
// implementation (null: the headless default) and the destructor puts back
// whatever stood before, also when an assertion leaves the test early.
// Declare it before anything that may still ask the service while it goes.
#include <type_traits>

template <class Slot>
class ScopedService {
public:
    using Interface = std::remove_reference_t<decltype(Slot::Get())>;

    explicit ScopedService(Interface* impl) : mOld(Slot::Install(impl)) {}
    ~ScopedService() { Slot::Install(mOld); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    Interface* mOld;
};
