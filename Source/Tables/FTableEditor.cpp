#include "Source/Tables/FTableEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Workspace/FWorkspaceXMLNames.h"
#include "Source/Workspace/WorkspaceFileHeader.h"

const char* const XMLElem_TE_Table = "Table";

namespace {
// Streams up to this version hold table records of the old kind, which
// are kept as they are (their conversion comes with the table editor).
constexpr SInt32 kLastOldTableRecordsVersion = 92;
}  // namespace

FTableEditor::FTableEditor(LCommander* super, FWorkspace* workspace)
    : fWorkspace(workspace), fSuper(super)
{
}

void FTableEditor::SetWindowName(const SString& name)
{
    SetWindowTitle(name, " - Table Editor");
}

void FTableEditor::Write(SCommonStreamIO& stream)
{
    WriteRecordData(stream, "Table Editor.");
}

void FTableEditor::Read(SCommonStreamIO& stream)
{
    SAnimationCursor progress(0, 0, 0, kReadingTableDefinitionsTitle);
    StHandleBlock data(ReadRecordBlock(stream));
    // A current list whose size field disagrees with its size is damage,
    // not a list to keep.
    // A stream of unknown version (-1) is of the current one.
    const SInt32 version = stream.GetVersion();
    const bool current = version < 0 || version > kLastOldTableRecordsVersion;
    if (data.Get() != nullptr && current && !IsRecordListHandle(data.Get()))
        Throw_(kWSReadFailed);
    SetData(data.Get());
}

SXMLElement* FTableEditor::StreamToXML()
{
    UpdateRecord(false);
    return RecordsToXML(XMLElem_WS_TableEditor);
}

SInt32 FTableEditor::StreamFromXML(SXMLElement* element)
{
    return RecordsFromXML(element, XMLElem_TE_Table) ? 1 : 0;
}

void FTableEditor::AddReferencedSamples(SampleIDTArray&) {}
