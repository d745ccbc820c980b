#include "Source/Data/Preferences/WorkspaceColumns.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SXMLElement.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr SInt32 kMaxHeading = 63;

SVColumn MakeColumn(SInt16 tab, SInt16 width, UInt8 justification, UInt8 type, const char* heading)
{
    SVColumn c{};
    c.tabPosition = tab;
    c.columnWidth = width;
    c.justification = static_cast<SInt8>(justification);
    c.columnType = type;
    SetColumnHeading(c, heading, static_cast<SInt32>(std::strlen(heading)));
    return c;
}

}  // namespace

void SetColumnHeading(SVColumn& column, const char* text, SInt32 length)
{
    length = std::clamp<SInt32>(length, 0, kMaxHeading);
    column.heading[0] = static_cast<unsigned char>(length);
    std::memcpy(column.heading + 1, text, static_cast<size_t>(length));
}

SVColumn** MakeDefaultColumnSet()
{
    const SVColumn set[3] = {MakeColumn(57, 177, kJustifyLeft, 1, "Name"),
                             MakeColumn(234, 50, kJustifyRight, 2, "Statistic"),
                             MakeColumn(284, 50, kJustifyRight, 3, "#Cells")};
    Handle h = NewHandle(sizeof set);
    ThrowIfNil_(h);
    std::memcpy(*h, set, sizeof set);
    return reinterpret_cast<SVColumn**>(h);
}
