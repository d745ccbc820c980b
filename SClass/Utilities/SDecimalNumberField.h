#pragma once
// An edit field for a real number: it takes only the characters of a number
// in scientific notation, tells its listeners of every change ('SDvc' with a
// pointer to a copy of its pane ID), and rewrites its text in the
// application's number format when it stops being the target.
#include "Platform/PowerPlant/LEditField.h"

constexpr MessageT msg_DecimalFieldChanged = 'SDvc';

class SDecimalNumberField : public LBroadcasterEditField {
public:
    enum { class_ID = 'Dcml' };
    explicit SDecimalNumberField(LStream* inStream);

    // Reads the text as a number and writes it back formatted.
    virtual void ReformatContents();
    // The leading number of the text (0 when it has none). The framework's
    // GetValue stays the integer one.
    virtual float GetFloatValue() const;
    // The number in the application's format (its significant figures).
    virtual void SetValue(float inValue);
    virtual void SetValue(double inValue);
    void SetValue(SInt32 inValue) override;

protected:
    void UserChangedText() override;
    void DontBeTarget() override;
};

// The leading number of a text, as the fields read one: an optional sign,
// digits with at most one point, an optional exponent; 0 when the text does
// not begin with a number.
float LeadingNumberOfText(const std::string& inText);
