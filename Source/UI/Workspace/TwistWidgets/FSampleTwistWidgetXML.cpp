#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNodeXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

namespace {
const char* const kTwistSampleElement = "Sample";
}  // namespace

SInt32 FSampleTwistWidget::StreamFromXML(SXMLElement* samples, FAnalysisReadContext& context)
{
    if (samples == nullptr)
        return 0;
    // One image size for all the rows, not one per row.
    StDeferImageSize deferred(this);
    SInt32 made = 0;
    SXMLElement* sample = nullptr;
    while (samples->GetNextUnreadElement(kTwistSampleElement, sample) != nullptr) {
        SXMLElement* nodeElement = sample->GetFirstElement(XMLElem_AN_Sample_v2);
        if (nodeElement == nullptr)
            continue;
        // Every sample of the file gets its node in this pass: one that has
        // one already is named by a second analysis (a damaged file). Read,
        // it would take the sample from the first, and neither would ever
        // be freed.
        SampleIDT id;
        id.StreamFromXML(nodeElement, nullptr);
        if (FSample* held = fWorkspace != nullptr ? fWorkspace->FindSampleByID(id) : nullptr;
            held != nullptr && held->GetNode() != nullptr) {
            SString name, holder;
            nodeElement->GetAttributeValue("nodeName", name);
            held->GetNode()->GetName(holder);
            SString what("Analysis \"");
            what.Append(name);
            what.Append("\", a second one of sample \"");
            what.Append(holder);
            what.Append("\"");
            StXMLDroppedParts::Record(what, SString());
            continue;
        }
        FSampleNode* node = FSampleNode::NodeFromXML(nodeElement, fWorkspace, context);
        if (node == nullptr)
            continue;
        if (!node->WasDeleted())
            InsertNodeElement(node, nullptr, false);
        ++made;
    }
    // The sample manager read the samples and marked them unread again for
    // this pass: what it read is not to be reported.
    samples->SetAllRead();
    AdjustImageSize();
    return made;
}
