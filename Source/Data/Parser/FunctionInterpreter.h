#pragma once
// The root of a formula tree, owner of its variable table, and the node that
// reads a variable.
#include "Source/Data/Parser/Parser.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SStringArray.h"

class FunctionInterpreter : public Parser {
public:
    // Parses info's segment (a leading "=" is skipped). Throws ParseErrorMsg.
    explicit FunctionInterpreter(ParseInfo* info);
    ~FunctionInterpreter() override;

    double Evaluate(SString& text, bool& isString) override;

    virtual SInt32 AddVariable(ParseInfo* info);
    virtual double GetVariableValue(SInt32 index);
    virtual void GetVariableStringValue(SInt32 index, SString& text);
    virtual double GetVariableValue(const SString& name);
    virtual bool VariableIsString(SInt32 index);
    virtual SInt32 GetNumberOfUnassignedVariables();
    virtual bool GetNextUnassignedVariable(SInt32& index, SString& name);
    virtual bool SetVariableValue(double x, SInt32 index);
    virtual bool SetVariableStringValue(SString& text, SInt32 index);

    SInt32 GetNumberOfVariables() const { return fNames.GetCount(); }
    // Index of a variable name (case-sensitive), or -1.
    SInt32 FindVariable(const char* name, SInt32 length) const;
    // The whole formula was empty (nothing but white space or "=").
    bool IsEmptyFormula() const { return fEmpty; }

private:
    Parser* fRoot = nullptr;
    bool fIsString = false;
    double fValue = 0.0;
    SString fText;
    SStringArray fNames;
    TSArray<double> fValues;
    SStringArray fTexts;
    TSArray<bool> fAssigned;
    TSArray<bool> fTextFlags;
    bool fEmpty = false;
};

class Variable : public Parser {
public:
    explicit Variable(ParseInfo* info);
    double Evaluate(SString& text, bool& isString) override;
    bool IsConstant() override { return false; }
    void SetValue(double x);
    void SetValue(SString& text);

    FunctionInterpreter* GetInterpreter() const { return fInterpreter; }
    SInt32 GetIndex() const { return fIndex; }

private:
    FunctionInterpreter* fInterpreter;
    SInt32 fIndex;
};
