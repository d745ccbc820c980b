#pragma once
#include <cstddef>

// One file of Resources/, compiled into the program. The table that
// QyEmbeddedResources() returns ends with a null name.
struct EmbeddedResource {
    const char* name;           // path relative to Resources/, '/' separated
    const unsigned char* data;  // followed by a 0 byte, not counted in size
    std::size_t size;
};

const EmbeddedResource* QyEmbeddedResources();

// The resource with that relative path, or null.
const EmbeddedResource* FindEmbeddedResource(const char* name);
