/*
 * Finds a compiled-in resource by a linear scan for its exact path.
 */
#include "Platform/Toolbox/EmbeddedResources.h"

#include <cstring>

const EmbeddedResource* FindEmbeddedResource(const char* name)
{
    for (const EmbeddedResource* r = QyEmbeddedResources(); r->name; ++r)
        if (std::strcmp(r->name, name) == 0)
            return r;
    return nullptr;
}
