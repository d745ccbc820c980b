/*
 * Maps positive 32-bit numbers to object pointers it doesn't own, each stored with the type it was
 * registered under.
 */
#include "Source/Data/Tasks/TaskReferences.h"

#include <unordered_map>

namespace {

struct TaskReference {
    void* object;
    const std::type_info* kind;
};

std::unordered_map<SInt32, TaskReference>& TaskReferences()
{
    static std::unordered_map<SInt32, TaskReference> references;
    return references;
}

}  // namespace

SInt32 RegisterTaskReference(void* object, const std::type_info& kind)
{
    if (object == nullptr) return 0;
    static SInt32 last = 0;
    auto& references = TaskReferences();
    // Never 0, never one still in use, even after the counter wraps.
    do {
        // Restarting at 1 after 0x7FFFFFFF also avoids signed overflow.
        last = last == 0x7FFFFFFF ? 1 : last + 1;
    } while (references.count(last) != 0);
    references.emplace(last, TaskReference{object, &kind});
    return last;
}

// Withdrawing 0 or an unknown number does nothing.
void WithdrawTaskReference(SInt32 reference) { TaskReferences().erase(reference); }

void* ResolveTaskReference(SInt32 reference, const std::type_info& kind)
{
    const auto& references = TaskReferences();
    const auto it = references.find(reference);
    // The type must match exactly: an object registered as a derived class isn't found under its
    // base, which keeps the template's cast from void* valid.
    if (it == references.end() || *it->second.kind != kind) return nullptr;
    return it->second.object;
}
