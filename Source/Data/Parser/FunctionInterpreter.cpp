/*
 * Builds the tree of a formula, holds the variables it refers to and evaluates it on demand. The
 * constructor puts itself into the ParseInfo before parsing, because each Variable node calls
 * AddVariable through that pointer and keeps the index it gets. Values set by index afterwards are
 * read afresh by the nodes on each Evaluate. Names, values, texts and the two flags are parallel
 * arrays sharing that index, and entries are never removed, so an index stays valid as long as the
 * interpreter lives.
 */
#include "Source/Data/Parser/FunctionInterpreter.h"

#include <cstring>

// ---- FunctionInterpreter ---------------------------------------------------------------------------

FunctionInterpreter::FunctionInterpreter(ParseInfo* info)
{
    info->interpreter = this;
    ParseInfo segment = *info;
    if (segment.segmentStart <= segment.segmentEnd && *segment.segmentStart == '=')
        ++segment.segmentStart;
    // Trimming works on a copy that serves the empty test alone; Parse gets the segment with its
    // white space.
    ParseInfo trimmed = segment;
    TrimString(&trimmed);
    fEmpty = trimmed.IsEmpty();
    try {
        Parse(&segment, &fRoot, &fValue, fText, fIsString);
        FoldIfConstant(&fRoot, &fValue, fText, fIsString);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the tree is freed here.
        delete fRoot;
        throw;
    }
}

FunctionInterpreter::~FunctionInterpreter() { delete fRoot; }

double FunctionInterpreter::Evaluate(SString& text, bool& isString)
{
    // Without a root node the value, text and kind stored by the constructor are the answer.
    if (fRoot)
        fValue = fRoot->Evaluate(fText, fIsString);
    if (fText.IsEmpty())
        ClearText(text);
    else
        text.Assign(fText);
    isString = fIsString;
    return fValue;
}

SInt32 FunctionInterpreter::FindVariable(const char* name, SInt32 length) const
{
    const SInt32 n = fNames.GetCount();
    for (SInt32 i = 0; i < n; ++i) {
        const SString& s = *fNames[i];
        if (s.Length() == length && std::memcmp(s.Data(), name, static_cast<size_t>(length)) == 0)
            return i;
    }
    return -1;
}

SInt32 FunctionInterpreter::AddVariable(ParseInfo* info)
{
    // segmentEnd is the last character itself, hence the + 1: a name at offsets 3 to 5 has length
    // 3.
    const SInt32 length = static_cast<SInt32>(info->segmentEnd - info->segmentStart + 1);
    SInt32 index = FindVariable(info->segmentStart, length);
    // A name that occurs twice in a formula shares one slot, whose value is left as it is.
    if (index >= 0)
        return index;
    index = fNames.GetCount();
    fNames[index]->Assign(info->segmentStart, length);
    fValues[index] = 0.0;
    fTexts[index]->Clear();
    fAssigned[index] = false;
    fTextFlags[index] = false;
    return index;
}

// The per-variable arrays have one item per name (AddVariable writes them
// all), so an index checked against the names reads their storage directly.
double FunctionInterpreter::GetVariableValue(SInt32 index)
{
    if (index < 0 || index >= fNames.GetCount())
        return 0.0;
    return fValues.GetData()[index];
}

void FunctionInterpreter::GetVariableStringValue(SInt32 index, SString& text)
{
    ClearText(text);
    if (index < 0 || index >= fNames.GetCount() || !fTextFlags.GetData()[index])
        return;
    text.Assign(*fTexts[index]);
}

double FunctionInterpreter::GetVariableValue(const SString& name)
{
    return GetVariableValue(FindVariable(name.Data(), name.Length()));
}

bool FunctionInterpreter::VariableIsString(SInt32 index)
{
    if (index < 0 || index >= fNames.GetCount())
        return false;
    return fTextFlags.GetData()[index];
}

SInt32 FunctionInterpreter::GetNumberOfUnassignedVariables()
{
    SInt32 count = 0;
    for (SInt32 i = 0; i < fNames.GetCount(); ++i)
        if (!fAssigned[i])
            ++count;
    return count;
}

// Start with index -1 and pass each returned index back in. With slots 0 and 2 unassigned, -1
// gives 0, 0 gives 2, and 2 gives false with index unchanged.
bool FunctionInterpreter::GetNextUnassignedVariable(SInt32& index, SString& name)
{
    SInt32 i = index < -1 ? 0 : index + 1;
    for (; i < fNames.GetCount(); ++i) {
        if (!fAssigned[i]) {
            index = i;
            name.Assign(*fNames[i]);
            return true;
        }
    }
    return false;
}

bool FunctionInterpreter::SetVariableValue(double x, SInt32 index)
{
    if (index < 0 || index >= fNames.GetCount())
        return false;
    fValues.GetData()[index] = x;
    // The flag must be read before it is reset below; a variable that already held a number has no
    // text to clear.
    if (fTextFlags.GetData()[index])
        fTexts[index]->Clear();
    fAssigned.GetData()[index] = true;
    fTextFlags.GetData()[index] = false;
    return true;
}

bool FunctionInterpreter::SetVariableStringValue(SString& text, SInt32 index)
{
    if (index < 0 || index >= fNames.GetCount())
        return false;
    fTexts[index]->Assign(text);
    // While a variable holds text, its number reads as 0.
    fValues[index] = 0.0;
    fAssigned[index] = true;
    fTextFlags[index] = true;
    return true;
}

// ---- Variable ------------------------------------------------------------------------------------------

Variable::Variable(ParseInfo* info)
    : fInterpreter(info->interpreter), fIndex(info->interpreter->AddVariable(info))
{
}

double Variable::Evaluate(SString& text, bool& isString)
{
    isString = fInterpreter->VariableIsString(fIndex);
    fInterpreter->GetVariableStringValue(fIndex, text);
    return fInterpreter->GetVariableValue(fIndex);
}

void Variable::SetValue(double x) { fInterpreter->SetVariableValue(x, fIndex); }
void Variable::SetValue(SString& text) { fInterpreter->SetVariableStringValue(text, fIndex); }
