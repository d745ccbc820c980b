/*
 * Holds a fit node's models, options, axis parameter and range markers, and carries them to and
 * from streams and other nodes. The setters for models, options and parameter finish with
 * CheckGroupOwnership. The node owns its models, histogram and markers, so replacing them means
 * deleting the old ones first. WriteModelRecords and ReadModelRecords must keep the same field
 * order.
 */
#include "Source/Analysis/Platforms/DNACellCycle/FCCFitNode.h"

#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/TFitNode.h"

#include <cstring>
#include <memory>

void FCCFitNode::InitModelsOptions(CCModelsOptions& options) { options = CCModelsOptions{}; }

void FCCFitNode::InitializeModelInfo() { fModels = CCModelsInfo{}; }

// Frees the models without marking the node as modified, which DeleteModels does. The reset
// afterwards keeps a second call from deleting the same pointers again.
void FCCFitNode::ReleaseModels()
{
    delete fModels.histogram;
    for (SInt32 i = 0; i < fModels.nModels; ++i) delete fModels.models[i];
    InitializeModelInfo();
}

void FCCFitNode::DeleteModels()
{
    NodeModified();
    CCDeleteModelsOf(fModels);
    InitializeModelInfo();
}

// The old models go first, so info must not point at this node's own fModels, which would be
// emptied before the copy. Null leaves the node without models.
void FCCFitNode::SetModelsInfo(CCModelsInfo* info)
{
    DeleteModels();
    if (info != nullptr) CCCopyModelsInto(fModels, *info);
    CheckGroupOwnership();
}

void FCCFitNode::SetModelsOptions(CCModelsOptions options)
{
    fOptions = options;
    CreateModelsFromOptions();
    CheckGroupOwnership();
}

void FCCFitNode::SetGInfo(CellCycleGInfo info)
{
    fGInfo = info;
    if (fGInfo.xParameter[0] > kCCMaxNameLength) fGInfo.xParameter[0] = kCCMaxNameLength;
    SetGraphFromData(true);
}

void FCCFitNode::GetXParameter(unsigned char* out)
{
    // The first byte is the length, so a name of 6 copies 7 bytes with no terminator. The buffer
    // must hold kCCMaxNameLength + 1.
    std::memcpy(out, fGInfo.xParameter, fGInfo.xParameter[0] + 1u);
}

void FCCFitNode::SetXParameter(GParameter* parameter)
{
    if (parameter == nullptr) return;
    SString name;
    parameter->GetName(name);
    CCCopyName(name, fGInfo.xParameter);
    SetGraphFromData(false);
    InvalidateData(false);
    CheckGroupOwnership();
}

void FCCFitNode::SetGraphFromData(bool check)
{
    if (GraphSpec* spec = GetGraphSpec(1)) {
        spec->SetXAxisName(SString(fGInfo.xParameter));
        spec->SetYAxisLimits(float(fGInfo.minimum), float(fGInfo.maximum), fGInfo.maximum == 0);
        SetGraphSpec(spec, false, 1);
    }
    if (check) CheckGroupOwnership();
}

bool FCCFitNode::NewParmInvalidateDataSelf(GParameter** changed, SInt16 count)
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return false;
    return FitNodeParametersChanged(*this, sample->FindParmByName(SString(fGInfo.xParameter), false), changed,
                                    count);
}

void FCCFitNode::WriteModelRecords(SCommonStreamIO& stream)
{
    stream.WritePString(fGInfo.xParameter);
    stream << fGInfo.minimum << fGInfo.maximum;
    stream << fModels.nModels;
    for (SInt32 i = 0; i < fModels.nModels; ++i) fModels.models[i]->WriteToStream(stream);
    PutModelOptions(&stream, &fOptions);
}

bool FCCFitNode::ReadModelRecords(SCommonStreamIO& stream, CCModelsOptions& options)
{
    CCReadName(stream, fGInfo.xParameter);
    stream >> fGInfo.minimum >> fGInfo.maximum;
    DeleteModels();
    SInt32 count = 0;
    stream >> count;
    if (count < 0 || count > kCCMaxModels) return false;
    // Each stored model is read and discarded at once, only to move the stream on to the options
    // behind it. The node is left without models.
    for (SInt32 i = 0; i < count; ++i) std::unique_ptr<CCModel>(CCModel::CreateFromStream(stream));
    GetModelOptions(&stream, &options);
    return true;
}

void FCCFitNode::CopyRecordsFrom(FCCFitNode* other)
{
    fPendingRanges = other->fPendingRanges;
    SetGInfo(other->GetGInfo());
    // The source must be another node, since this would empty it before its models are copied.
    DeleteModels();
    SetModelsInfo(other->GetModelsInfo());
    SetModelsOptions(other->GetModelsOptions());
}

void FCCFitNode::RemoveAllRanges()
{
    for (ObRangeMarker* marker : fRanges) delete marker;
    fRanges.clear();
}

void FCCFitNode::CopyRangesFrom(const FCCFitNode* source, const SString& xName, FSample* sample)
{
    for (ObRangeMarker* marker : source->fRanges) {
        // Copies are added to the ranges already held, and each gets its own converter, or none
        // without a sample. The source must be another node, because fRanges grows during the
        // loop.
        auto* copy = new ObRangeMarker(*marker);
        copy->SetShowAnnotation(false);
        copy->SetConverters(sample != nullptr ? new FScaleConverter(xName, sample) : nullptr, nullptr);
        copy->SetMaskBit(1);
        SString name;
        marker->GetName(name);
        copy->SetName(name);
        fRanges.push_back(copy);
    }
}
