// Table records of old workspaces: their payload was a list of keyword and
// statistic columns in binary form. They become "Table" elements.
#include "Source/UI/Tables/FTableEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The kind of an old keyword column; every other kind is a statistic.
constexpr SInt16 kOldKeywordColumn = 6;
constexpr SInt32 kOldFieldCount = 5;

UInt32 OldTableBig32(const char* p)
{
    return BigEndianBytes::Get32(reinterpret_cast<const unsigned char*>(p));
}

// The five fields of an entry's text: the first four end at a carriage
// return or a tab, the fifth at a carriage return.
void SplitOldColumnText(const char* text, SInt32 length, SString fields[kOldFieldCount])
{
    SInt32 p = 0;
    for (SInt32 f = 0; f < kOldFieldCount; ++f) {
        const SInt32 start = p;
        while (p < length && text[p] != '\r' && (f == kOldFieldCount - 1 || text[p] != '\t'))
            ++p;
        fields[f].Assign(text + start, p - start);
        if (p < length)
            ++p;
    }
}

// The "Column" element of one old entry.
std::unique_ptr<SXMLElement> OldColumnElement(SInt16 kind, SString fields[kOldFieldCount], FTableEditor* editor)
{
    auto column = std::make_unique<SXMLElement>(SStringSt(XMLElem_TE_Column), 1);
    if (kind == kOldKeywordColumn) {
        column->AddAttribute(XMLAttr_TE_CO_ValueType, SStringSt(XMLValue_TE_CO_Keyword));
        column->AddAttribute(XMLAttr_TE_CO_KeywordName, fields[0]);
    } else {
        column->AddAttribute(XMLAttr_TE_CO_ValueType, SStringSt(XMLValue_TE_CO_Statistic));
        column->AddAttribute(XMLAttr_TE_CO_Gate, fields[0]);
        column->AddAttribute(XMLAttr_TE_CO_Statistic, fields[1]);
        column->AddAttribute(XMLAttr_TE_CO_Parameter, fields[2]);
        column->AddAttribute(XMLAttr_TE_CO_Stain, fields[3]);
    }
    column->AddAttribute(XMLAttr_TE_CO_Name, fields[4]);
    FTableEditor::AddDefaultColumnFormatting(column.get(), editor);
    SString none;
    SampleIDT().ConvertToString(none);
    column->AddAttribute(XMLElem_TE_CO_Sample, none);
    return column;
}

}  // namespace

void FTableEditor::ConvertOldRecord(Handle& handle)
{
    if (handle == nullptr || *handle == nullptr)
        return;
    const SInt32 size = static_cast<SInt32>(GetHandleSize(handle));
    // A list whose length word disagrees with its size is read as far as
    // the handle goes.
    if (size < 4 || OldTableBig32(*handle) + 4 != static_cast<UInt32>(size))
        ReportCorruptTables();

    Handle converted = NewHandle(4);
    ThrowIfMemFail_(converted);
    std::memset(*converted, 0, 4);
    try {
        for (SInt32 p = 4; p + 4 <= size;) {
            const SInt32 consumed = UnpackRecord(*handle + p, size - p - 4);
            if (consumed <= 0)
                break;
            p += consumed;

            auto table = std::make_unique<SXMLElement>(SStringSt(XMLElem_TE_Table), 4);
            table->AddAttribute(XMLAttr_TE_Name, SString(fRecordBuffer.name));
            if (fRecordBuffer.kind != kTableRecordKind)
                table->Add(XMLAttr_TE_Type, SInt32(fRecordBuffer.kind));
            if (fRecordBuffer.flags != 0)
                table->Add(XMLAttr_TE_Flags, SInt32(fRecordBuffer.flags));
            table->AddAttribute(XMLAttr_TE_Iterator, SStringSt(kText_IterateByNth));
            table->AddAttribute(XMLAttr_TE_Discriminator, SStringSt(kTableDefaultDiscriminator));

            // The old payload: entries of text length, kind and text.
            const SInt32 payloadSize =
                fRecordBuffer.payload != nullptr ? static_cast<SInt32>(GetHandleSize(fRecordBuffer.payload)) : 0;
            const char* payload = payloadSize > 0 ? *fRecordBuffer.payload : nullptr;
            SInt32 remaining = payloadSize;
            SInt32 q = 0;
            while (remaining > 0 && q + 6 < payloadSize) {
                const SInt32 textLength = static_cast<SInt32>(OldTableBig32(payload + q));
                const SInt16 kind =
                    static_cast<SInt16>(BigEndianBytes::Get16(reinterpret_cast<const unsigned char*>(payload + q + 4)));
                const SInt32 start = q + 6;
                // The text ends at its first carriage return within its
                // length, never past the payload.
                SInt32 taken = 1;
                if (payload[start] != '\r' && textLength > 1) {
                    const SInt32 last = static_cast<SInt32>(
                        std::min<SInt64>(SInt64(start) + textLength - 1, SInt64(payloadSize) - 1));
                    SInt32 end = start;
                    while (end < last && payload[end] != '\r')
                        ++end;
                    taken = end - start + 1;
                }
                SString fields[kOldFieldCount];
                SplitOldColumnText(payload + start, taken, fields);
                table->AddElement(OldColumnElement(kind, fields, this).release());
                q = start + taken;
                remaining -= 4 + 2 + taken;
            }

            table->ConvertAttributes();
            FreeRecordHandles(fRecordBuffer);
            table->StreamTo(fRecordBuffer.payload);
            fRecordBuffer.payloadLength = static_cast<UInt32>(GetHandleSize(fRecordBuffer.payload));
            PackRecord(converted);
            // The buffer's handles are scratch: the new list holds a copy.
            FreeRecordHandles(fRecordBuffer);
        }
    } catch (...) {
        FreeRecordHandles(fRecordBuffer);
        DisposeHandle(converted);
        throw;
    }
    InitRecord();

    StoreListLengthWord(converted);
    DisposeHandle(handle);
    handle = converted;
}
