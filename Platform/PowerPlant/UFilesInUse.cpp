/*
 * Passes each write check to whatever the service slot yields, and supplies the slot's stateless
 * default.
 */
#include "Platform/PowerPlant/UFilesInUse.h"

namespace {

class NoFilesInUse final : public IFilesInUse {
public:
    bool RefuseWriting(const FSSpec&, const LDocument*) override { return false; }
};

}  // namespace

template <>
IFilesInUse& ServiceSlot<IFilesInUse>::Default()
{
    // Built on the first call and static, so the returned reference outlives it.
    static NoFilesInUse sNone;
    return sNone;
}

bool RefuseFileInUse(const FSSpec& file, const LDocument* writer)
{
    return FilesInUseService::Get().RefuseWriting(file, writer);
}
