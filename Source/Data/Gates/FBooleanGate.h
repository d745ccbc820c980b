#pragma once
// The gate of a Boolean expression over other populations of the same
// sample: variables G0, G1, ... stand for population paths (full, or
// relative with one leading "/" per level to climb), joined by "&", "|",
// "!" and parentheses as the simple formula language reads them. The gate
// manager computes it from the operands' masks.
#include "Source/Data/Gates/FGate.h"

class FAnalysisNode;
class SMemberMgr;
class TwistWidget;

class FBooleanGate : public FGate {
public:
    FBooleanGate();
    FBooleanGate(const FBooleanGate& source, SInt16 gateBit, FPopulationNode* population);
    // Reads the kind's data after the common record. From version 120, with
    // the stream's Boolean-path table, the paths are a table reference; a
    // reference outside the table raises 10001.
    FBooleanGate(UInt32 code, SCommonStreamIO& stream, FSample* sample);
    ~FBooleanGate() override;

    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    bool IsGateEquivalent(FGate* other) override;
    bool IsBooleanGate() override { return true; }
    void WriteSelf(SCommonStreamIO& stream) override;
    void InitStainNames(FSample*) override {}
    void GetParmNames(SStringArray& names) override { names.Clear(); }

    // Makes the operand populations compute their gates (their not-gates for
    // negated operands of an expression without alternatives). Notice 197
    // for a path that names nothing.
    virtual void ComputeDependents();
    virtual void GetSpecification(SString& out) const { out.Assign(fSpecification); }
    // One mask per variable of the formula, in the interpreter's order: the
    // operand's full mask, or its not-mask when negated in an expression
    // without alternatives; -1 for a missing population (MissingNode() then
    // answers true). The caller releases the masks.
    virtual void GetMasks(TSArray<SInt32>& masks);
    virtual void SetSpecification(const SString& text) { fSpecification.Assign(text); }
    virtual void SetPaths(const SStringArray& paths) { fPaths = paths; }
    virtual void GetPaths(SStringArray& out) const { out = fPaths; }
    // Stores the flag and returns the previous one.
    virtual bool SetCalculating(bool calculating);
    // The readable form: variables replaced by their paths, operators by
    // " or ", " and ", " not ", double blanks collapsed.
    using FGate::GetCoordinateString;
    virtual void GetCoordinateString(SString& out, FPopulationNode* node);
    // Also before the gate is computed again: a workspace just opened shows
    // an operand gone since it was saved.
    virtual bool MissingNode() const { return fMissingNode != 0 || PathUnresolved(); }
    virtual void Init();
    // Whether the expression is one this program stores (variables G0 to
    // Gn-1 once each for n paths, "&", "|", "!", parentheses and blanks)
    // and, with withPaths and the gate's population set, every path names
    // a population. A damaged file can hold anything else.
    bool OperandsResolve(bool withPaths) const;
    // Whether computing the gate needs the gate itself: an operand, or one
    // of the gates its operands are computed through, is this gate or a
    // Boolean gate that reaches it. Such a gate is never computed from its
    // operands (it includes no events). manager holds the sample's gates.
    bool ReachesItself(SMemberMgr& manager) const;

    // Converts typed text (population paths, AND, OR, NOT in any case,
    // parentheses and blanks) into a specification and its paths; false
    // when the text holds anything else or does not parse.
    static bool TryParsingForBooleanGate(FAnalysisNode* parent, SStringArray& allPaths,
                                         SString& text, SString& outSpecification,
                                         SStringArray& outPaths);
    // The same with the parent's population path given as text.
    static bool TryParsingForBooleanGate(const SString& parentPopulationPath,
                                         SStringArray& allPaths, const SString& text,
                                         SString& outSpecification, SStringArray& outPaths);

    // The Boolean gate dialog: a new gate under node, or, with edit and a
    // Boolean gate's population, that gate's expression and name edited.
    static void CreateEditNewBooleanGate(FAnalysisNode* node, bool edit);
    // A gate for every in/out combination of the outline's selected
    // populations, under their deepest common ancestor.
    static void CreateBooleanGateArray(TwistWidget* outline);

    // True when the text contains neither "|" nor "(": only terms joined by
    // "&", each possibly negated.
    static bool IsWithoutAlternatives(const SString& specification);
    // Whether the whole variable name's first occurrence in the
    // specification is preceded (blanks aside) by "!".
    static bool IsVariableNegated(const SString& specification, const SString& variable);

private:
    // Parses the specification and checks one variable per path (assertions
    // "false" and "nValues == fPaths.GetCount()"); the variable names.
    void CheckedVariables(SStringArray& names);
    FPopulationNode* ResolvePath(SInt32 index) const;
    bool PathUnresolved() const;

    SString fSpecification;
    SStringArray fPaths;
    UInt8 fCalculating = 0;
    UInt8 fMissingNode = 0;
};
