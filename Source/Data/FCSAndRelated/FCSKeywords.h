#pragma once
// What a keyword is: the standard FCS keywords that the reader handles by
// number, the extra keywords of other instruments, and the rules that say
// whether a keyword may be edited by the user, belongs to a parameter, and
// is worth showing. Comparisons ignore case.
#include "Platform/Toolbox/MacTypes.h"

class SString;

// Standard keywords by number; entry 0 is a placeholder (number 0 means "not
// a standard keyword") and an empty string ends the table. "$NEXTDATA"
// stands at 5 and at 37; a look-up finds 5.
constexpr SInt16 kFCSKeywordCount = 42;
extern const char* const FCSKeywords[kFCSKeywordCount + 1];

// Numbers of the standard keywords.
enum EFCSKeyword : SInt16 {
    kFCS_ZEROTH = 0, kFCS_DATATYPE, kFCS_PAR, kFCS_MODE, kFCS_BYTEORD, kFCS_NEXTDATA,
    kFCS_DATE, kFCS_EXP, kFCS_PROJ, kFCS_OP, kFCS_INST, kFCS_FIL, kFCS_CYT, kFCS_SMNO,
    kFCS_SRC, kFCS_SYS, kFCS_CELLS, kFCS_BTIM, kFCS_ETIM, kFCS_TOT, kFCS_LOST, kFCS_ABRT,
    kFCS_TR, kFCS_COM, kFCS_GATING, kFCS_GATE, kFCS_ENCRYPT, kFCS_KWMAXCHARS,
    kFCS_VALMAXCHARS, kFCS_PK, kFCS_BEGINDATA, kFCS_ENDDATA, kFCS_BEGINANALYSIS,
    kFCS_ENDANALYSIS, kFCS_TIMESTEP, kFCS_BEGINTEXT, kFCS_ENDTEXT, kFCS_NEXTDATA2,
    kFCS_COMP, kFCS_SPILL, kFCS_SPILL_LEGACY, kFCS_SPILLOVER
};

// Instrument keywords: 0 placeholder, 1 "#TITLE", 2 "#SITEID", 3 "#EXPID",
// 4 "#HEADID", 5 "#SMPID", 6 "SAMPLE ID", then the empty end marker.
constexpr SInt16 kExtraKeywordCount = 7;
extern const char* const ExtraKeywords[kExtraKeywordCount + 1];

// Index of the first equal entry (ignoring case), 0 when none.
SInt16 FCSKeywordLookup(const SString& keyword);
SInt16 ExtraKeywordLookup(const SString& keyword);

// Whether the user may edit the keyword's value; caution (when given) is set
// when an edit may affect statistics or analyses.
bool KeywordIsEditableByUsers(const SString& keyword, bool* caution);
// n for a keyword "$P" n <letters> that is not a standard keyword, else 0.
SInt32 IsParameterKeyword(const SString& keyword);
// Whether the keyword is worth showing; showNames decides for "$PnN".
bool KeywordInterestingToUsers(const SString& keyword, bool showNames);
// False for a few ordinary but dull instrument keywords.
bool KeywordMoreInterestingToUsers(const SString& keyword);
