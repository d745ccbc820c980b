/*
 * Ties the root node of an analysis tree to its sample and carries both through the binary stream
 * and XML. Attaching a sample means two steps, registering the node with it and adding a
 * reference; the destructor undoes both and may delete the sample. Reading follows the stream
 * version, since older records lack some fields.
 */
#include "Source/Workspace/Nodes/FSampleNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Workspace/FWorkspace.h"

#include <memory>

namespace {

// Flag bits of the node record.
constexpr UInt32 kNodeFlagSelected = 4;
// Stream versions from which the record carries the annotation and the
// deleted byte.
constexpr SInt32 kAnnotationVersion = 30;
constexpr SInt32 kDeletedByteVersion = 72;
// Streams of this version carry two more words after the annotation.
constexpr SInt32 kTwoExtraWordsVersion = 119;

void ReadShortName(SCommonStreamIO& stream, SString& out)
{
    Str255 s;
    stream.ReadPString(s);
    out.Assign(s);
}

}  // namespace

FSampleNode::FSampleNode(UInt32 type) : FPopulationNode(type) {}

FSampleNode::FSampleNode(FSample* sample, const SString& name, FWorkspace* workspace)
    : FPopulationNode(name, 1, 0, kSampleNodeType, workspace), fSample(sample)
{
    if (fSample != nullptr) {
        fSample->SetNode(this);
        fSample->AddNodeReference();
    }
}

FSampleNode::FSampleNode(SCommonStreamIO& stream, UInt32, FWorkspace* workspace) : FPopulationNode(kSampleNodeType)
{
    // Must be set before the record is read, because ReadSampleRecord makes the sample with this
    // workspace.
    fWorkspace = workspace;
    ReadSampleRecord(stream);
}

FSampleNode::~FSampleNode()
{
    // The sample may meanwhile be registered with another node. The manager is told and the
    // registration cleared only when it still names this one, but the reference is given back in
    // either case.
    if (fSample == nullptr) return;
    // The manager reads the sample, which must still exist.
    if (fSample->GetNode() == this && fWorkspace != nullptr && fWorkspace->GetSampleMgr() != nullptr)
        fWorkspace->GetSampleMgr()->SampleNodeDeleted(fSample);
    if (fSample->GetNode() == this) fSample->ClearNode();
    if (fSample->RemoveNodeReference() <= 1) fSample->DeleteExec();
}

// The field order must match ReadSampleRecord, and the node must have a sample. The child count is
// written as zero, the one value the reader accepts.
void FSampleNode::WriteSelf(SCommonStreamIO& stream)
{
    TwistListNode::WriteSelf(stream);
    stream << static_cast<UInt8>(fDeleted ? 1 : 0);
    fSample->WriteSelf(stream);
    // The analysis below the sample comes with the analysis tree.
    stream << static_cast<UInt32>(0);
}

void FSampleNode::ReadSampleRecord(SCommonStreamIO& stream)
{
    UInt32 type = 0, flags = 0;
    stream >> type >> flags;
    ReadShortName(stream, fName);
    fName.Trim();
    // The group and the annotation are read only to move the stream past them; their values are
    // dropped.
    SString group;
    ReadShortName(stream, group);
    // A negative version counts as having the optional fields. Version 50, for example, carries
    // the annotation but not the deleted byte, and version 72 carries both.
    if (stream.GetVersion() < 0 || stream.GetVersion() >= kAnnotationVersion) {
        SString annotation;
        stream >> annotation;
    }
    if (stream.GetVersion() == kTwoExtraWordsVersion) {
        UInt32 first = 0, n = 0;
        stream >> first >> n;
        // The remainder is at most 3, so four bytes are enough; n = 6 skips 2 bytes.
        char skipped[4];
        if (n % 4 != 0) stream.ReadBlock(skipped, static_cast<SInt32>(n % 4));
    }
    if ((flags & kNodeFlagSelected) != 0) SetSelected(1);
    UInt8 deleted = 0;
    if (stream.GetVersion() < 0 || stream.GetVersion() >= kDeletedByteVersion) stream >> deleted;
    fDeleted = deleted != 0;
    // The smart pointer holds the sample until the child count has been accepted, so a throw on
    // the way frees it and leaves nothing registered.
    auto sample = std::make_unique<FSample>(fWorkspace);
    sample->ReadSelf(stream);
    UInt32 children = 0;
    stream >> children;
    // Records of analysis nodes cannot be read yet: refuse rather than
    // misread what follows.
    if (children != 0) Throw_(kSampleMgrBadStreamData);
    fSample = sample.release();
    fSample->SetNode(this);
    fSample->AddNodeReference();
}

SXMLElement* FSampleNode::StreamToXML(SXMLElement* element)
{
    if (element == nullptr) element = new SXMLElement(SString(XMLElem_AN_Sample_v2), 5);
    if (fSample != nullptr) fSample->GetSampleID().StreamToXML(element, nullptr);
    if (fDeleted) element->Add("deleted", fDeleted);
    element->AddAttribute("nodeName", fName);
    return element;
}

SInt32 FSampleNode::Count(bool) { return fSample != nullptr ? fSample->GetNRows() : kCountNotCounted; }

FPopulationNode* FSampleNode::CreatePopulationNode(const SString& name, FAnalysisNode* parent, SInt16 gateBit)
{
    // A parent at indent 1 gives 2; without a parent the node gets 1, directly below the sample.
    const UInt32 indent = parent != nullptr ? parent->GetIndent() + 1 : 1;
    return new FPopulationNode(name, indent, gateBit, kPopulationNodeType, GetWorkspace());
}

void FSampleNode::AddPopulationNode(FPopulationNode* node, FAnalysisNode* parent)
{
    // When either is null nothing is inserted, and the caller still owns the node.
    if (node == nullptr || parent == nullptr) return;
    parent->InsertChild(node, false);
}
