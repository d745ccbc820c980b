#pragma once
// Damage found while a document is read. A reader that drops a damaged part
// (one graph, gate, layout item, ...) records what it dropped and where; the
// document's reader collects the records and shows them in one notice, so
// that the rest of the document still opens and nothing goes silently.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class LException;
class SStringTable;
class SXMLElement;

// Collects the dropped parts while it lives (the innermost one collects).
// Rows: where (column 0), what (column 1), "kept" or nothing (column 2).
class StXMLDroppedParts {
public:
    StXMLDroppedParts();
    ~StXMLDroppedParts();
    StXMLDroppedParts(const StXMLDroppedParts&) = delete;
    StXMLDroppedParts& operator=(const StXMLDroppedParts&) = delete;

    SInt32 Count() const;
    const SStringTable& Rows() const { return *fRows; }
    // One line a part: "what (where)".
    SString Lines() const;
    // Of the parts, those recorded as kept (RecordKept), and their lines;
    // LeftOutLines: the lines of the others.
    SInt32 KeptCount() const;
    SString KeptLines() const;
    SString LeftOutLines() const;

    // Nothing happens when nobody collects.
    static void Record(const SString& what, const SString& where);
    // A part the reader kept although something in it is wrong (what says
    // what), to be named with the parts left out.
    static void RecordKept(const SString& what, const SString& where);

private:
    static void Add(const SString& what, const SString& where, bool kept);

    SStringTable* fRows;
    StXMLDroppedParts* fOuter;
};

// An element a reader gives up on: marked read (it is reported as dropped,
// not as unknown) and recorded as its name, then the value of nameAttribute
// in quotes when it has one, at where.
void DropDamagedElement(SXMLElement& element, const char* nameAttribute, const SString& where);

// Numbers that define something (gate vertices, event bounds): the whole
// attribute text must be the number, spaces around it aside. Absent gives
// the fallback and false; text like "12x" or "" raises err_BadStreamData.
bool GetWholeNumber(SXMLElement* element, const char* name, double& value, double fallback);
bool GetWholeNumber(SXMLElement* element, const char* name, SInt32& value, SInt32 fallback);
// Numbers an element cannot do without (a vertex's coordinates, an event
// gate's bounds), always written: absent is damage (err_BadStreamData) as
// much as text that is no number. A missing one is never taken as 0.
void GetRequiredNumber(SXMLElement* element, const char* name, double& value);
void GetRequiredNumber(SXMLElement* element, const char* name, SInt32& value);
// GetWholeNumber that also refuses NaN, infinities and, with asFloat, values
// no float holds: numbers a drawing or a statistic computes with.
bool GetFiniteNumber(SXMLElement* element, const char* name, double& value, double fallback, bool asFloat = false);

// True for the exception a reader raises on damaged data (err_BadStreamData)
// while a StXMLDroppedParts collects: the part may be dropped and named.
// Anything else (an internal check, a failed disk, damage where nobody would
// tell the person) goes on to the caller.
bool MayDropAsDamaged(const LException& e);
