/*
 * Turns the text of an edit field into a float and back. LeadingNumberOfText scans for the longest
 * numeric start and lets strtof convert just that part; GetFloatValue caps the text at 255
 * characters and hands it over. ReformatContents chains GetFloatValue and SetValue, so leaving the
 * field replaces text without a leading number by a formatted 0.
 */
#include "SClass/Utilities/SDecimalNumberField.h"

#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SKeyFilters.h"

#include <cctype>
#include <cstdlib>
#include <string>

float LeadingNumberOfText(const std::string& inText)
{
    size_t i = 0;
    while (i < inText.size() && (inText[i] == ' ' || inText[i] == '\t')) ++i;
    const size_t start = i;
    if (i < inText.size() && (inText[i] == '-' || inText[i] == '+')) ++i;
    size_t digits = 0;
    while (i < inText.size() && std::isdigit(static_cast<unsigned char>(inText[i]))) ++i, ++digits;
    if (i < inText.size() && inText[i] == '.') {
        ++i;
        while (i < inText.size() && std::isdigit(static_cast<unsigned char>(inText[i]))) ++i, ++digits;
    }
    if (digits == 0) return 0.0f;
    if (i < inText.size() && (inText[i] == 'e' || inText[i] == 'E')) {
        size_t j = i + 1;
        if (j < inText.size() && (inText[j] == '-' || inText[j] == '+')) ++j;
        // The exponent is taken only with a digit behind it: "2e" gives 2, "1.5e+3x" gives 1500.
        if (j < inText.size() && std::isdigit(static_cast<unsigned char>(inText[j]))) {
            while (j < inText.size() && std::isdigit(static_cast<unsigned char>(inText[j]))) ++j;
            i = j;
        }
    }
    // strtof sees only the scanned part, so "0x10", which it would read as 16 by itself, gives 0
    // here.
    return std::strtof(inText.substr(start, i - start).c_str(), nullptr);
}

SDecimalNumberField::SDecimalNumberField(LStream* inStream) : LBroadcasterEditField(inStream)
{
    SetKeyFilter(SKeyFilters::SelectTEKeyFilter(SKeyFilters::kSciNotField));
}

float SDecimalNumberField::GetFloatValue() const
{
    std::string text = GetText();
    if (text.size() > 255) text.resize(255);
    return LeadingNumberOfText(text);
}

void SDecimalNumberField::SetValue(float inValue)
{
    SString text;
    text.Assign(inValue, 0);
    SetText(std::string(text.Data(), static_cast<size_t>(text.Length())));
}

void SDecimalNumberField::SetValue(double inValue) { SetValue(static_cast<float>(inValue)); }

void SDecimalNumberField::SetValue(SInt32 inValue) { SetText(std::to_string(inValue)); }

void SDecimalNumberField::ReformatContents() { SetValue(GetFloatValue()); }

void SDecimalNumberField::UserChangedText()
{
    // The ID is a local, so the pointer sent is good only during the broadcast.
    SInt32 paneID = static_cast<SInt32>(GetPaneID());
    BroadcastMessage(msg_DecimalFieldChanged, &paneID);
}

void SDecimalNumberField::DontBeTarget()
{
    LBroadcasterEditField::DontBeTarget();
    // Leaving the field sends its message, with the field, as a change does.
    if (mMessage != msg_Nothing) BroadcastMessage(mMessage, this);
    // Comes after the message, so listeners get the field before its text is rewritten; the field
    // must outlive their handling of it.
    ReformatContents();
}
