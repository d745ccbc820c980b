#pragma once
// Objects of a task's requester (picture lists, parameters, preferences)
// travel in the picture tasks' data as 32-bit references of this registry,
// never as addresses: a reference answers null once its object was
// withdrawn, or when asked for another kind of object. 0 is no object.
// The requester withdraws what it registered before the object goes; the
// picture list a layout frame returns is registered by the node and
// withdrawn by the requester that takes it.
#include "Platform/Toolbox/MacTypes.h"

#include <typeinfo>

SInt32 RegisterTaskReference(void* object, const std::type_info& kind);
void WithdrawTaskReference(SInt32 reference);
void* ResolveTaskReference(SInt32 reference, const std::type_info& kind);
template <class T> SInt32 RegisterTaskReference(T* object) { return RegisterTaskReference(object, typeid(T)); }
template <class T> T* ResolveTaskReference(SInt32 reference)
{
    return static_cast<T*>(ResolveTaskReference(reference, typeid(T)));
}
