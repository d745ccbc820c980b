/*
 * Moves the layout records between the kept record list and the two stored forms, a binary block
 * and XML elements. The base class does the record work; this code adds the names, the version
 * check and the damage check.
 */
#include "Source/LayoutEditor/SLayout/SLayoutEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Workspace/FWorkspaceXMLNames.h"
#include "Source/Workspace/WorkspaceFileHeader.h"

const char* const XMLElem_LE_Layout = "Layout";

namespace {
constexpr SInt16 kOldLayoutsNotReadMessage = 88;
}  // namespace

void SLayoutEditor::SetWindowName(const SString& name)
{
    SetWindowTitle(name, " - Layout Editor");
}

void SLayoutEditor::Write(SCommonStreamIO& stream)
{
    WriteRecordData(stream, "SLayout Editor.");
}

void SLayoutEditor::Read(SCommonStreamIO& stream)
{
    SAnimationCursor progress(0, 0, 0, kReadingLayoutDefinitionsTitle);
    // The block is read before the version is checked, so the stream is past this record even when
    // its layouts are dropped. Version 20 is dropped with a notice; 21 and -1 are kept.
    StHandleBlock data(ReadRecordBlock(stream));
    // A stream of unknown version (-1) is of the current one.
    const SInt32 version = stream.GetVersion();
    if (version >= 0 && version < kFirstReadableLayoutVersion) {
        Notify(kOldLayoutsNotReadMessage, nullptr);
        return;
    }
    // A list whose size field disagrees with its size is damage, not a
    // list to keep.
    if (data.Get() != nullptr && !IsRecordListHandle(data.Get()))
        Throw_(kWSReadFailed);
    SetData(data.Get());
}

SXMLElement* SLayoutEditor::StreamToXML()
{
    // Comes first so that a record still being edited could reach the list before it is written.
    UpdateRecord(false);
    return RecordsToXML(XMLElem_WS_LayoutEditor);
}

bool SLayoutEditor::StreamFromXML(SXMLElement* element)
{
    return RecordsFromXML(element, XMLElem_LE_Layout);
}

void SLayoutEditor::AddReferencedSamples(SampleIDTArray&) {}
