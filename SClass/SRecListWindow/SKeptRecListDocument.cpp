/*
 * Carries a document's records between memory, streams and XML without interpreting them. The byte
 * form lives in fRecordData and passes through handles, which WriteRecordBlock obtains from
 * GetData and writes out. The XML form lives in fRecordElements as one text a record, which
 * RecordsFromXML fills and RecordsToXML turns back into elements beside the window position.
 * Neither form is converted into the other here.
 */
#include "SClass/SRecListWindow/SRecListDocument.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/SXMLWPElement.h"

#include <cstring>
#include <memory>

bool SRecListDocument::ReadXMLWindowPosition(SXMLElement* element, Rect& editorWindow, bool& open)
{
    SXMLElement* position = element != nullptr ? element->GetFirstElement(XMLElem_WindowPosition) : nullptr;
    // Without a position element both outputs are left untouched, so the caller has to give them
    // values beforehand.
    if (position == nullptr)
        return false;
    // Read through a copy of the WindowPosition kind.
    SString text;
    position->StreamTo(text);
    SXMLWPElement copy;
    copy.StreamFrom(text);
    copy.GetRect(editorWindow);
    copy.GetOpenStatus(open);
    // Only the copy was read from, so the original has to be marked as read here.
    position->SetAllRead();
    return true;
}

// ---- records kept as stored ----------------------------------------------------------

Handle SKeptRecListDocument::GetData(SCommonStreamIO*)
{
    // No records: the empty list, its size field 0.
    static const char kEmptyList[4] = {0, 0, 0, 0};
    const char* bytes = fRecordData.empty() ? kEmptyList : fRecordData.data();
    Size size = fRecordData.empty() ? 4 : static_cast<Size>(fRecordData.size());
    // The handle is a new one that the caller must dispose of, as WriteRecordBlock does.
    Handle data = NewHandle(size);
    ThrowIfMemFail_(data);
    std::memcpy(*data, bytes, static_cast<size_t>(size));
    return data;
}

void SKeptRecListDocument::SetData(Handle data)
{
    if (data == nullptr || *data == nullptr) {
        fRecordData.clear();
        return;
    }
    // The bytes are copied, so the handle remains the caller's.
    fRecordData.assign(*data, static_cast<size_t>(GetHandleSize(data)));
}

bool SKeptRecListDocument::IsRecordListHandle(Handle data)
{
    if (data == nullptr || *data == nullptr)
        return false;
    Size size = GetHandleSize(data);
    if (size < 4)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(*data);
    // The size field is big-endian and does not count its own 4 bytes: a 12-byte handle must begin
    // 00 00 00 08. The empty list of 4 zero bytes passes too.
    UInt32 field = (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
    return field == static_cast<UInt32>(size - 4);
}

void SRecListDocument::WriteRecordBlock(SCommonStreamIO& stream, const char* milestone)
{
    stream.LogMilestone(SStringSt(milestone), SStringSt(""));
    Handle data = GetData(&stream);
    try {
        stream.WriteHandle(data);
    } catch (...) {
        // The handle is disposed of on this path as well, or a failed write would leak it.
        DisposeHandle(data);
        throw;
    }
    DisposeHandle(data);
}

Handle SKeptRecListDocument::ReadRecordBlock(SCommonStreamIO& stream)
{
    Handle data = nullptr;
    stream.ReadHandle(data);
    return data;
}

SXMLElement* SKeptRecListDocument::RecordsToXML(const char* name)
{
    // The 1 is for the window position, which comes before the records. Until the release below,
    // the pointer frees the element if restoring a record throws.
    auto element = std::make_unique<SXMLElement>(SStringSt(name), 1 + GetKeptRecordCount());
    element->AddElement(new SXMLWPElement(this));
    for (const SString& text : fRecordElements)
        element->AddElement(RestoreXMLElement(text));
    return element.release();
}

bool SKeptRecListDocument::RecordsFromXML(SXMLElement* element, const char* recordName)
{
    if (element == nullptr)
        return false;
    Rect editorWindow{0, 0, 0, 0};
    bool open = false;
    const bool placed = ReadXMLWindowPosition(element, editorWindow, open);
    SXMLElement* record = nullptr;
    while (element->GetNextUnreadElement(recordName, record) != nullptr) {
        SString text;
        KeepXMLElement(record, text);
        fRecordElements.push_back(text);
    }
    // The position is applied only after all the records have been taken in, and only if the
    // element had one.
    if (placed)
        ApplyXMLWindowPosition(editorWindow, open);
    return true;
}
