#pragma once
// The keywords of one parameter that a pass over its attributes reads
// (GParameter::ReconfigureAttributes): the display choice, the wide-data
// factors and the default transform ask for the same range and display
// keywords and the same keyword index. Each is looked up once while the
// pass lasts; nothing in the pass changes keywords (a change through the
// sample forgets what was kept). A value that is a QYML formula is not kept:
// it is evaluated on every look-up, as without the memo.
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/Strings/SString.h"

#include <charconv>

class FSample;

class GParameter;

class ParmKeywordMemo {
public:
    // The keywords kept: "$PnR", "$PnD", "$PnDISPLAY" and "PnDISPLAY".
    enum Which : SInt32 { kRange, kDisplay, kDisplayLong, kDisplayBare, kKept };

    // The sample answers from the memo until it goes (it lives on the stack).
    ParmKeywordMemo(FSample* sample, const GParameter* parameter);
    ~ParmKeywordMemo();
    ParmKeywordMemo(const ParmKeywordMemo&) = delete;
    ParmKeywordMemo& operator=(const ParmKeywordMemo&) = delete;

    // The keyword of parameter number n (evaluated); false, value empty,
    // when absent. Through memo when there is one, else looked up.
    static bool Get(FSample& sample, ParmKeywordMemo* memo, SInt32 n, Which which, SString& value);
    // The same as bytes: those the memo keeps, read in place, else scratch's.
    static bool GetText(FSample& sample, ParmKeywordMemo* memo, SInt32 n, Which which, SString& scratch,
                        const char*& text, SInt32& length)
    {
        // What the memo keeps is answered here: a pass asks for most keywords again.
        if (memo != nullptr && memo->fPrimed && memo->fN[which] == n) {
            if (memo->fState[which] == kKeptValue) {
                text = memo->fValue[which];
                length = memo->fLength[which];
                return true;
            }
            if (memo->fState[which] == kAbsent) {
                text = nullptr;
                length = 0;
                return false;
            }
        }
        return GetTextAsked(sample, memo, n, which, scratch, text, length);
    }
    // Whether parameter n's display keywords keep its scale as set by hand:
    // the first present of "PnDISPLAY", "$PnDISPLAY" and "$PnD" begins with
    // "MANUAL". The reader and the FCS writer both ask here, so that an
    // exported file keeps the scale its source showed.
    static bool AsksManualScale(FSample& sample, ParmKeywordMemo* memo, SInt32 n, SString& scratch);
    // The keyword a letter of FSample::GetParmKeyword names; kKept for one not kept.
    static Which OfLetter(const char* letter);
    // The parameter keywords the sample's table holds: those of Which, then
    // "$PnN", "$PnS", "$PnE", "$PnG".
    enum TableKind : SInt32 { kName = kKept, kStain, kAmplifiers, kGain, kTableKinds };
    // The kind of "$P" + n + letter (bare: "P" + n + letter); -1 for one not held.
    static SInt32 TableKindOf(const char* letter, SInt32 length, bool bare);
    // "$P" + n + letter into text (32 bytes), built in one go on the stack:
    // a read asks for several keywords of every parameter. Its length.
    static SInt32 KeyName(char* text, SInt32 n, const char* letter)
    {
        text[0] = '$';
        text[1] = 'P';
        char* end = std::to_chars(text + 2, text + 14, n).ptr;
        for (const char* l = letter; *l != '\0' && end < text + 32; ++l) *end++ = *l;
        return static_cast<SInt32>(end - text);
    }

    // text, capitalised as SString::ToUpper does it, begins with prefix (in capitals).
    static bool BeginsCapitalised(const char* text, SInt32 length, const char* prefix)
    {
        for (SInt32 i = 0; prefix[i] != '\0'; ++i)
            if (i >= length ||
                (text[i] != prefix[i] && MacRomanToUpper(static_cast<UInt8>(text[i])) != static_cast<UInt8>(prefix[i])))
                return false;
        return true;
    }

    // The keyword index kept for name when name is the parameter's own.
    bool IndexOf(const SString& name, SInt16& index) const
    {
        if (!fIndexKept || &name != fName) return false;
        index = fIndex;
        return true;
    }
    void KeepIndex(const SString& name, SInt16 index)
    {
        if (&name != fName) return;
        fIndex = index;
        fIndexKept = true;
    }
    // Drops what was kept (a keyword changed).
    void Forget();

private:
    static bool LookUp(FSample& sample, SInt32 n, Which which, SString& value, bool raw);
    static bool GetTextAsked(FSample& sample, ParmKeywordMemo* memo, SInt32 n, Which which, SString& scratch,
                             const char*& text, SInt32& length);
    // Keeps every kind of parameter n the sample's table tells plainly, from
    // one check of the table: a pass asks for most of them.
    void Prime(FSample& sample, SInt32 n);

    enum : UInt8 { kNotAsked, kAbsent, kKeptValue, kAskAgain };
    // Values up to this long are kept; a longer one, like a formula, is
    // looked up again.
    static constexpr SInt32 kKeptLength = 32;
    FSample* fSample;
    ParmKeywordMemo* fOuter;
    const SString* fName;   // the parameter's own name
    bool fIndexKept = false;
    bool fPrimed = false;
    SInt16 fIndex = -1;
    SInt32 fN[kKept] = {};
    UInt8 fState[kKept] = {};
    UInt8 fLength[kKept] = {};
    char fValue[kKept][kKeptLength];
};
