/*
 * Stands at the head of one outline list, its child chain being the top-level rows. Counting,
 * searching, copying and recalculating go to the first row, which carries them along its following
 * siblings where the call covers them; an empty list answers 0 or null. Calls that make no sense
 * for a root fail a check instead.
 */
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Tasks/TaskScopes.h"

const char* const kRootName = "Root";

namespace {

// The progress cursor of deleting a whole list.
constexpr SInt16 kDeleteCursorFirst = 128;
constexpr SInt16 kDeleteCursorCount = 95;
constexpr SInt16 kDeleteCursorStep = 10;
constexpr SInt16 kDeleteCursorTitle = 102;

}  // namespace

TwistListRootNode::TwistListRootNode() : FAnalysisNode(kOutlineRootNodeType)
{
    fName.Assign(kRootName);
    // Top-level rows get indent 1.
    fIndent = 0;
    fVisible = 0;
}

TwistListRootNode::~TwistListRootNode() = default;

STreeNode* TwistListRootNode::CopyNode() { return new TwistListRootNode; }

void TwistListRootNode::Delete()
{
    // Leaving here also keeps total above zero for the division below.
    if (First() == nullptr) return;
    SInt32 total = 0;
    // Counted before the loop, since each deletion shortens the chain.
    for (STreeNode* node = fChild; node != nullptr; node = node->Next()) ++total;
    SAnimationCursor cursor(kDeleteCursorFirst, kDeleteCursorCount, kDeleteCursorStep, kDeleteCursorTitle, false);
    StEventInterceptor intercept(kQYEventsRestricted);
    // First() is read afresh each pass, so the loop ends only because DeleteFirstChild unlinks the
    // row at once. The index only drives the cursor: four rows tick at 0, 0.25, 0.5 and 0.75.
    for (SInt32 i = 0; First() != nullptr; ++i) {
        cursor.DoTick(static_cast<float>(i) / static_cast<float>(total));
        DeleteFirstChild();
    }
}

void TwistListRootNode::InsertSibling(TwistListNode*) { AssertionFailed("false", __FILE__, __LINE__); }
void TwistListRootNode::SetNext(STreeNode*) { AssertionFailed("false", __FILE__, __LINE__); }
void TwistListRootNode::SetSelected(SInt32) { AssertionFailed("false", __FILE__, __LINE__); }
void TwistListRootNode::Open() { AssertionFailed("false", __FILE__, __LINE__); }

TwistListNode* TwistListRootNode::GetNthVisibleElement(SInt32 n)
{
    return First() != nullptr ? First()->GetNthVisibleElement(n) : nullptr;
}

SInt32 TwistListRootNode::CountVisibleElements()
{
    return First() != nullptr ? First()->CountVisibleElements() : 0;
}

SInt32 TwistListRootNode::CountVisibleElements(TwistListNode* node)
{
    return First() != nullptr ? First()->CountVisibleElements(node) : 0;
}

TwistListNode* TwistListRootNode::FindByName(const SString& name)
{
    return First() != nullptr ? First()->FindByName(name) : nullptr;
}

TwistListNode* TwistListRootNode::DeepDup(FGateOwner* gateOwner, TwistListNode* parent, bool withSiblings)
{
    return First() != nullptr ? First()->DeepDup(gateOwner, parent, withSiblings) : nullptr;
}

TwistListNode* TwistListRootNode::DupSelf(FGateOwner* gateOwner)
{
    return First() != nullptr ? First()->DupSelf(gateOwner) : nullptr;
}

// The argument is ignored: true is passed on so that the rows after the first are included.
void TwistListRootNode::Recalculate(bool)
{
    if (First() != nullptr) First()->Recalculate(true);
}

void TwistListRootNode::InvalidateData(bool withSiblings)
{
    if (First() != nullptr) First()->InvalidateData(withSiblings);
}

void TwistListRootNode::WriteSelf(SCommonStreamIO&) {}
void TwistListRootNode::RecalculateSelf(bool) {}
// Left empty so that the fVisible of 0 set in the constructor stands.
void TwistListRootNode::SetVisible(bool) {}
