/*
 * Keeps a list of living documents, joined in the constructor and left in the destructor, and
 * searches it by file. Quitting asks the sub-commanders first and then the document itself.
 */
#include "Platform/PowerPlant/LDocument.h"

#include <algorithm>

namespace {
// The list is made on first use, so it exists for a document constructed during static
// initialisation.
std::vector<LDocument*>& OpenDocumentList()
{
    static std::vector<LDocument*> sDocuments;
    return sDocuments;
}
}  // namespace

LDocument::LDocument(LCommander* inSuper) : LCommander(inSuper) { OpenDocumentList().push_back(this); }

LDocument::~LDocument()
{
    auto& list = OpenDocumentList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Boolean LDocument::AttemptQuit(SInt32 inSaveOption)
{
    return LCommander::AttemptQuit(inSaveOption) && AttemptQuitSelf(inSaveOption);
}

Boolean LDocument::AttemptClose(Boolean /*inRecordIt*/)
{
    if (!AttemptQuitSelf(kSaveOptionAsk)) return false;
    Close();
    return true;
}

// The object is gone on return, so a caller must not touch it after Close or a true AttemptClose.
void LDocument::Close() { delete this; }

StringPtr LDocument::GetDescriptor(Str255 outDescriptor) const
{
    outDescriptor[0] = 0;
    return outDescriptor;
}

const std::vector<LDocument*>& LDocument::GetDocumentList() { return OpenDocumentList(); }

LDocument* LDocument::FindByFileSpec(const FSSpec& inFileSpec)
{
    for (LDocument* doc : OpenDocumentList())
        if (doc->UsesFileSpec(inFileSpec)) return doc;
    return nullptr;
}
