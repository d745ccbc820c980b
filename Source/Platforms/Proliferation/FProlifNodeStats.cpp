/*
 * Answers statistics, annotation, layout and drawing requests mostly by passing them to FGraphNode
 * with the arguments unchanged. The table and layout hooks do nothing, and the attribute list is
 * reported as empty.
 */
#include "Source/Platforms/Proliferation/FProlifNode.h"

SInt16 FProlifNode::BuildAttributeList(unsigned char*) { return 0; }

void FProlifNode::StatsIntoTable() {}

// Clearing out keeps a caller from reusing text left from an earlier call.
void FProlifNode::StatsIntoTabDelimitedText(SString& out) { out.Clear(); }

void FProlifNode::GetAdditionalAnnotations(SString& out, bool brief) { FGraphNode::GetAdditionalAnnotations(out, brief); }

bool FProlifNode::GetStatValue(const SString& statistic, const SString& model, SString& result)
{
    // Goes through the five-argument form, so both overloads end in the same lookup; that form
    // ignores the two flags.
    return GetStatValue(statistic, model, result, false, true);
}

bool FProlifNode::GetStatValue(const SString& statistic, const SString& model, SString& result, bool, bool)
{
    // The class qualifier calls the base version directly; an unqualified call would come back to
    // the three-argument overload above and recurse without end.
    return FGraphNode::GetStatValue(statistic, model, result);
}

bool FProlifNode::ModelInUse(const SString&) { return false; }

void FProlifNode::GetQYMLStatCommands(SStringArray& commands, SString& path)
{
    FGraphNode::GetQYMLStatCommands(commands, path);
}

SXMLElement* FProlifNode::GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32 unused)
{
    return FGraphNode::GetTableColumnsXML(group, iteration, unused);
}

void FProlifNode::AddAdditionalLayoutObjects(FLayoutView*, Rect) {}

void FProlifNode::DrawItems(GraphSpec* spec, SInt16 gate, Rect& frame, bool showFrequencies, bool showNames,
                            bool useSpecColour, SInt16 parentBit)
{
    FGraphNode::DrawItems(spec, gate, frame, showFrequencies, showNames, useSpecColour, parentBit);
}

void FProlifNode::SetLimits(GraphSpec* spec) { FGraphNode::SetLimits(spec); }
