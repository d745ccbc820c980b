/*
 * Stores a division tree with the names of the parameters it splits, and moves it between gates,
 * the binary record, XML and the LeafComparison that other code exchanges. Records refer to each
 * other by their 1-based place in the list, so copying, writing and reading must all keep their
 * order. A tree coming from a stream, from XML or through SetLeafComparison passes
 * ValidateLeafDivisions, which needs the parameter count and therefore runs after the names are
 * known. Copying from another gate skips that check.
 */
#include "Source/Data/Gates/FTreeGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <memory>

namespace {

const char* const kMethodSequential = "Sequential";
const char* const kMethodMaxVariance = "MaxVariance";
const char* const kMethodVariableCluster = "VariableCluster";
const char* const kMethodManual = "Manual";
// The order must follow the division method values, because the writer indexes this list by method
// and the reader stores the matched index as the method: kDivisionVariableCluster is 2 and picks
// "VariableCluster".
XMLNameList kDivisionMethodNames = {&kMethodSequential, &kMethodMaxVariance,
                                    &kMethodVariableCluster, &kMethodManual, &XMLTerminator};

}  // namespace

// Walks depth first from the last record with its own stack, so a deep tree cannot exhaust the
// call stack. With leaves 1 and 2 under root 3, the walk marks 3 as current, pushes 1 and 2,
// finishes both as leaves, then meets 3 again and marks it done. An empty tree passes.
void ValidateLeafDivisions(const LeafDivisionList& divisions, SInt32 parameterCount)
{
    const SInt32 count = static_cast<SInt32>(divisions.size());
    if (count == 0)
        return;
    // 0 unvisited, 1 on the current walk, 2 done.
    std::vector<UInt8> state(static_cast<size_t>(count) + 1, 0);
    std::vector<SInt32> stack{count};
    while (!stack.empty()) {
        const SInt32 n = stack.back();
        if (state[n] == 2) {
            stack.pop_back();
            continue;
        }
        const LeafDivision& d = divisions[static_cast<size_t>(n - 1)];
        // Leaves are settled before the range checks, since their upperLeaf may be -1 and their
        // parameter is not used to split.
        if (d.lowerLeaf == 0) {
            state[n] = 2;
            stack.pop_back();
            continue;
        }
        // Meeting a record again while it is on the current walk means that everything pushed
        // above it has been finished.
        if (state[n] == 1) {
            state[n] = 2;
            stack.pop_back();
            continue;
        }
        // This must come before the children are used as indexes into state, which has places only
        // up to count.
        if (d.parameter < 0 || d.parameter >= parameterCount || d.lowerLeaf < 1 ||
            d.lowerLeaf > count || d.upperLeaf < 1 || d.upperLeaf > count)
            Throw_(err_BadStreamData);
        state[n] = 1;
        for (SInt32 child : {d.lowerLeaf, d.upperLeaf}) {
            if (state[child] == 1)
                Throw_(err_BadStreamData);  // a walk would come back here
            // A child shared by two parents may be pushed twice before it is visited; the second
            // copy is dropped at the top of the loop as done.
            if (state[child] == 0)
                stack.push_back(child);
        }
    }
}

FTreeGate::FTreeGate() { Init(); }

FTreeGate::FTreeGate(const FTreeGate& source, SInt16 gateBit, FPopulationNode* population)
    : FGate(source, gateBit, population),
      fDivisionMethod(source.fDivisionMethod),
      fTreeParameters(source.fTreeParameters),
      fDivisions(source.fDivisions),
      fMaxLeafEvents(source.fMaxLeafEvents)
{
    // Sets the gate type only, so the fields copied above survive.
    Init();
}

FTreeGate::FTreeGate(UInt32, SCommonStreamIO& stream, FSample* sample)
{
    Init();
    SInt32 method = 0;
    stream >> method;
    fDivisionMethod = static_cast<UInt8>(method & 0xFF);
    if (!fTreeParameters.StreamFrom(stream))
        Throw_(err_BadStreamData);
    UInt32 length = 0;
    stream >> length;
    const SInt64 left = static_cast<SInt64>(stream.GetLength()) - stream.GetMarker();
    // The length counts bytes, not records. It must divide into whole records and fit in what is
    // left of the stream before the vector is sized from it.
    if (length % sizeof(LeafDivision) != 0 || static_cast<SInt64>(length) > left)
        Throw_(err_BadStreamData);
    fDivisions.resize(length / sizeof(LeafDivision));
    for (LeafDivision& d : fDivisions)
        stream >> d.parameter >> d.channel1024 >> d.lowerLeaf >> d.upperLeaf;
    stream >> fMaxLeafEvents;
    // Comes before the stain lookup, so a damaged tree raises without the sample being searched.
    ValidateLeafDivisions(fDivisions, fTreeParameters.GetCount());
    InitStainNames(sample);
}

FTreeGate::~FTreeGate() = default;

void FTreeGate::Init() { fGateType = kGateTypeTree; }

LeafComparison FTreeGate::GetLeafComparison() const
{
    LeafComparison tree;
    tree.divisionMethod = fDivisionMethod;
    tree.treeParameters = fTreeParameters;
    tree.divisions = fDivisions;
    tree.maxLeafEvents = fMaxLeafEvents;
    return tree;
}

void FTreeGate::SetLeafComparison(const LeafComparison& tree)
{
    // Checked before the first assignment, so a refused tree leaves the gate's own untouched.
    ValidateLeafDivisions(tree.divisions, tree.treeParameters.GetCount());
    fDivisionMethod = tree.divisionMethod;
    fTreeParameters = tree.treeParameters;
    fDivisions = tree.divisions;
    fMaxLeafEvents = tree.maxLeafEvents;
}

// The order and widths here are what the stream constructor reads back: method as 32 bits, names,
// byte length, records, then the event limit. A change to one needs the same change in the other.
void FTreeGate::WriteSelf(SCommonStreamIO& stream)
{
    FGate::WriteSelf(stream);
    stream.LogMilestone(SString("Tree gate specifics."), SString());
    stream << static_cast<SInt32>(fDivisionMethod);
    if (!fTreeParameters.StreamTo(stream))
        Throw_(writErr);
    stream << static_cast<UInt32>(fDivisions.size() * sizeof(LeafDivision));
    for (const LeafDivision& d : fDivisions)
        stream << d.parameter << d.channel1024 << d.lowerLeaf << d.upperLeaf;
    stream << fMaxLeafEvents;
}

void FTreeGate::StreamSelfToXML(SXMLElement* element)
{
    FGate::StreamSelfToXML(element);
    element->Add("maxLeafEvents", fMaxLeafEvents);
    auto parameters = std::make_unique<SXMLElement>(SString("Parameters"), 1);
    parameters->AddElement(fTreeParameters.StreamToXML());
    element->AddElement(parameters.release());
    // A binary record can carry a method byte above 3. Such a value would index past the names, so
    // 7, for example, is written as "Sequential".
    const SInt32 method = fDivisionMethod <= kDivisionManual ? fDivisionMethod : 0;
    element->AddAttribute("divisionMethod", SString(*kDivisionMethodNames[method]));
    auto leaves =
        std::make_unique<SXMLElement>(SString("Leaves"), static_cast<SInt32>(fDivisions.size()));
    for (const LeafDivision& d : fDivisions) {
        // The unique_ptr owns the element until it is handed to its parent, so an exception while
        // it is being filled does not leak it.
        auto leaf = std::make_unique<SXMLElement>(SString("Leaf"), 0);
        leaf->Add("parameter", d.parameter);
        leaf->Add("channel1024", d.channel1024);
        leaf->Add("lowerLeaf", d.lowerLeaf, SInt32(0));
        leaf->Add("upperLeaf", d.upperLeaf, SInt32(0));
        leaves->AddElement(leaf.release());
    }
    element->AddElement(leaves.release());
}

void FTreeGate::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    if (!element)
        return;
    FGate::StreamSelfFromXML(element, context);
    // Read into locals: a damaged tree leaves the gate as it was.
    SInt32 maxLeafEvents = 0;
    GetWholeNumber(element, "maxLeafEvents", maxLeafEvents, SInt32(0));
    SStringArray parameters;
    // Without this element the name list stays empty, and the check below then refuses a tree
    // whose root is a split, as no parameter number is below 0.
    if (SXMLElement* list = element->GetFirstElement("Parameters"))
        parameters.StreamFromXML(SXMLElement::Unwrap(list, XMLElem_StringArray));
    const SInt32 method = element->MatchAttributeValueFromList("divisionMethod", kDivisionMethodNames, 0);
    LeafDivisionList divisions;
    if (SXMLElement* leaves = element->GetFirstElement("Leaves")) {
        SXMLElement* leaf = nullptr;
        while (leaves->GetNextUnreadElement("Leaf", leaf) && leaf) {
            LeafDivision d{0, 0, 0, 0};
            GetWholeNumber(leaf, "parameter", d.parameter, SInt32(0));
            GetWholeNumber(leaf, "channel1024", d.channel1024, SInt32(0));
            GetWholeNumber(leaf, "lowerLeaf", d.lowerLeaf, SInt32(0));
            GetWholeNumber(leaf, "upperLeaf", d.upperLeaf, SInt32(0));
            // Appended in document order, which gives each record its number: the first Leaf is
            // record 1 and the last one is the root.
            divisions.push_back(d);
        }
    }
    ValidateLeafDivisions(divisions, parameters.GetCount());
    fMaxLeafEvents = maxLeafEvents;
    fTreeParameters = parameters;
    fDivisionMethod = static_cast<UInt8>(method);
    fDivisions = std::move(divisions);
}

bool FTreeGate::IsGateEquivalent(FGate* other)
{
    if (!FGate::IsGateEquivalent(other))
        return false;
    auto* tree = dynamic_cast<FTreeGate*>(other);
    AssertMsg_(tree, "comparator");
    return fDivisionMethod == tree->fDivisionMethod && fTreeParameters == tree->fTreeParameters;
}

// Each stain goes in the place of its parameter, so the two lists keep the same numbering. A
// parameter the sample lacks is passed over, and a null sample leaves the list cleared.
void FTreeGate::InitStainNames(FSample* sample)
{
    fStainNames.Clear();
    if (!sample)
        return;
    const SInt32 n = fTreeParameters.GetCount();
    for (SInt32 i = 0; i < n; ++i) {
        if (GParameter* p = sample->FindParmByName(*fTreeParameters[i], false))
            p->GetStain(*fStainNames[i]);
    }
}
