/*
 * Moves one record at a time between the inherited fRecordBuffer and two other forms: packed
 * bytes, through PackRecord and UnpackRecord, and the editor window's panes, through WriteFields
 * and ReadFields. The payload travels in a handle that is null while a record has none. The other
 * overrides mostly log their calls in public members, which tests compare after driving the
 * document. AddRow, Names and Selected let tests build rows and read them back as plain values.
 */
#pragma once
// A record-list document for tests: its payload is the text of the editor's
// 'Note' field, and its records take the byte form the workspace's editors
// use (length, kind, flags, name, TAB, payload length and bytes).
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/PanesAndViews/SEditField.h"
#include "SClass/SRecListWindow/SEditListView.h"
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/SRecListWindow/SRecListWindow.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

class RecListTestDocument : public SRecListDocument {
public:
    using SRecListDocument::SRecListDocument;

    void PackRecord(Handle data) override
    {
        std::string body;
        auto be16 = [&](UInt16 v) { body += char(v >> 8); body += char(v & 0xFF); };
        auto be32 = [](UInt32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
        be16(static_cast<UInt16>(fRecordBuffer.kind));
        be16(fRecordBuffer.flags);
        for (int i = 1; i <= fRecordBuffer.name[0]; ++i) {
            unsigned char c = fRecordBuffer.name[i];
            // The name is ended by a TAB, so a TAB inside it must not be written as such. Since c
            // is unsigned, bytes from 128 up are kept; as signed values they would count as below
            // 32.
            body += c < 32 ? ' ' : char(c);
        }
        body += '\t';
        // The size comes from the handle itself, not from payloadLength.
        const UInt32 n = fRecordBuffer.payload ? static_cast<UInt32>(GetHandleSize(fRecordBuffer.payload)) : 0;
        body += be32(n);
        if (n > 0)
            body.append(*fRecordBuffer.payload, n);
        // The leading length leaves out its own four bytes: name "A" with payload "xy" gives a
        // body of 12 and a record of 16 bytes.
        std::string record = be32(static_cast<UInt32>(body.size())) + body;
        Size at = GetHandleSize(data);
        SetHandleSize(data, at + static_cast<Size>(record.size()));
        // Resizing can move the block, so the handle is dereferenced only after it.
        std::memcpy(*data + at, record.data(), record.size());
    }

    SInt32 UnpackRecord(char* data, SInt32 length) override
    {
        ++unpacked;
        // Without the unsigned step a byte such as 0xC8 could be sign-extended and spoil the
        // higher bytes it is combined with.
        auto u = [&](SInt32 i) { return static_cast<UInt32>(static_cast<unsigned char>(data[i])); };
        if (length < 0)
            return 0;
        const SInt32 total = static_cast<SInt32>((u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3));
        InitRecord();
        // Kind, flags and TAB alone take 5 bytes. A refused record still returns its claimed
        // extent, length word included.
        if (total < 5 || total > length)
            return total + 4;
        fRecordBuffer.kind = static_cast<SInt16>((u(4) << 8) | u(5));
        fRecordBuffer.flags = static_cast<UInt16>((u(6) << 8) | u(7));
        SInt32 p = 8;
        std::string name;
        while (p < total + 4 && data[p] != '\t')
            name += data[p++];
        // Steps over the TAB. If none was found, p is now past the record's end and the payload is
        // skipped.
        ++p;
        SetListElementName(fRecordBuffer, SString(name.c_str()));
        // For "A" with "xy", total is 12: the count starts at 10, the payload at 14, and the
        // record ends at 16.
        if (p + 4 <= total + 4) {
            const UInt32 n = (u(p) << 24) | (u(p + 1) << 16) | (u(p + 2) << 8) | u(p + 3);
            p += 4;
            if (n > 0 && p + static_cast<SInt32>(n) <= total + 4) {
                fRecordBuffer.payload = SMemoryManager::MyNewHandle(static_cast<SInt32>(n));
                std::memcpy(*fRecordBuffer.payload, data + p, n);
                fRecordBuffer.payloadLength = n;
            }
        }
        return total + 4;
    }

    // The editor's fields: the name field of the shown view and 'Note'.
    void WriteFields(bool clear) override
    {
        ++written;
        SEditListView* list = fEditorWindow ? fEditorWindow->GetEditListView() : nullptr;
        if (list != nullptr)
            list->SetDescriptor(clear ? SString() : SString(fRecordBuffer.name));
        if (auto* note = NoteField())
            note->SetText(clear ? std::string() : PayloadText(fRecordBuffer));
    }
    void ReadFields() override
    {
        ++read;
        auto* note = NoteField();
        if (note == nullptr)
            return;
        std::string text = note->GetText();
        // A record without a payload stays that way while the field is empty; an existing payload
        // is instead shrunk to zero bytes.
        if (text.empty() && fRecordBuffer.payload == nullptr)
            return;
        if (fRecordBuffer.payload == nullptr)
            fRecordBuffer.payload = SMemoryManager::MyNewHandle(static_cast<SInt32>(text.size()));
        else
            SetHandleSize(fRecordBuffer.payload, static_cast<Size>(text.size()));
        if (!text.empty())
            std::memcpy(*fRecordBuffer.payload, text.data(), text.size());
        fRecordBuffer.payloadLength = static_cast<UInt32>(text.size());
    }
    void LinkTextFieldsToEditList(SEditListView*) override { ++linked; }
    void AddDragInfo(SInt32 row, DragReference, ItemReference item) override { dragged.emplace_back(row, item); }
    LView* GetScrollView() override { return scrollView; }
    void RecordsSkipped(SInt32 count) override { skipped.push_back(count); }

    static std::string PayloadText(const DataListElement& e)
    {
        return e.payload ? std::string(*e.payload, static_cast<size_t>(GetHandleSize(e.payload))) : std::string();
    }
    LEditField* NoteField() const
    {
        // Null when there is no editor window or its 'Note' pane is not an LEditField.
        return fEditorWindow ? dynamic_cast<LEditField*>(fEditorWindow->FindPaneByID('Note')) : nullptr;
    }
    // A row with a name, kind, flags and payload text, put where it sorts.
    void AddRow(const char* name, SInt16 kind = 0, UInt16 flags = 0, const char* payload = nullptr)
    {
        DataListElement e;
        InitRecordBuffer(e);
        e.kind = kind;
        e.flags = flags;
        SetListElementName(e, SString(name));
        // An empty string still makes a handle, of size zero; only nullptr leaves the row without
        // one.
        if (payload != nullptr) {
            const size_t n = std::strlen(payload);
            e.payload = SMemoryManager::MyNewHandle(static_cast<SInt32>(n));
            std::memcpy(*e.payload, payload, n);
            e.payloadLength = static_cast<UInt32>(n);
        }
        bool found = false;
        // The result in found is ignored, so a name already present is inserted again.
        InsertRecord(Find(e.name, found), e);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (SInt32 r = 0; r < CountVisibleElements(); ++r) {
            SString n = GetNthName(r);
            out.emplace_back(n.Data(), static_cast<size_t>(n.Length()));
        }
        return out;
    }
    std::vector<SInt32> Selected() const
    {
        std::vector<SInt32> out;
        for (SInt32 r = FirstSelectedRow(); r >= 0; r = NextSelectedRow(r)) out.push_back(r);
        return out;
    }

    // UnpackRecord counts on entry, so refused records are included in unpacked.
    SInt32 unpacked = 0, written = 0, read = 0, linked = 0;
    std::vector<std::pair<SInt32, ItemReference>> dragged;
    std::vector<SInt32> skipped;
    LView* scrollView = nullptr;
};
