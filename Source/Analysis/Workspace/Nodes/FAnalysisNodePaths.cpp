// Population paths of the analysis tree and the name-based queries every
// analysis node answers.
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <cstdlib>
#include <string>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Populations and the platform nodes that stand for populations.
bool IsPopulationLike(UInt32 type)
{
    // The range test works only while the platform node codes lie in one run from kKineticsNode to
    // kProliferationNode. A code added inside that run counts as a population in each path built
    // here.
    return type == kPopulationNode || (type >= kKineticsNode && type <= kProliferationNode);
}

// Path walks stop below these two, so a population path never holds the name of the sample or
// group it hangs under.
bool IsOwnerType(UInt32 type) { return type == kSampleNode || type == kGroupNode; }

// The parts of a path between "/" characters (empty parts kept).
std::vector<SString> SplitPath(const SString& path)
{
    // A part is pushed before the loop can end, so the result has at least one entry: "A//B" gives
    // "A", "" and "B", and an empty path gives one empty part. GetAllOtherPaths relies on this
    // when it subtracts one from the number of parts.
    std::vector<SString> parts;
    SInt32 start = 0;
    for (;;) {
        const SInt32 slash = path.Find('/', start);
        SString part;
        path.Substring(part, start, slash < 0 ? -1 : slash - start);
        parts.push_back(part);
        if (slash < 0) break;
        start = slash + 1;
    }
    return parts;
}

// Appends to out without clearing it, because GetAllOtherPaths has already put its leading "/"
// characters there. A from at or past the end adds nothing.
void JoinPath(const std::vector<SString>& parts, size_t from, SString& out)
{
    for (size_t i = from; i < parts.size(); ++i) {
        if (i > from) out.Append('/');
        out.Append(parts[i]);
    }
}

// The display column of one kind (and a name for the kinds that need one).
void ColumnText(FAnalysisNode* node, UInt8 kind, SString& out, const SString* name = nullptr)
{
    SVColumn column{};
    column.columnType = kind;
    if (name != nullptr) name->CopyTo(column.heading, 0, 63);
    node->GetDisplayColumn(column, out);
}

}  // namespace

// Climbs from the node to its sample or group, collects names leaf first and reverses them. Nodes
// that do not stand for a population are skipped, so a statistic under "Lymphocytes/T cells" gives
// that same path. A sample node gives an empty path.
void FAnalysisNode::PopulationPath(SString& out)
{
    out.Clear();
    std::vector<SString> names;
    // Starting at Alias(0) makes a copy report the path of its master.
    for (FAnalysisNode* node = Alias(0); node != nullptr && !IsOwnerType(node->GetType()); node = node->Parent()) {
        if (!IsPopulationLike(node->GetType())) continue;
        names.emplace_back();
        node->GetName(names.back());
    }
    std::reverse(names.begin(), names.end());
    JoinPath(names, 0, out);
}

// Joins the sample's name and the population path as "Sample/A/B". For the sample node itself
// there is no trailing "/". When no sample is found, a population path still gets its "/", giving
// "/A/B".
void FAnalysisNode::Path(SString& out)
{
    out.Clear();
    FSample* sample = ParentSample();
    if (sample != nullptr && sample->GetNode() != nullptr) sample->GetNode()->GetName(out);
    SString population;
    PopulationPath(population);
    if (!population.IsEmpty()) {
        out.Append('/');
        out.Append(population);
    }
}

// Walks down one name at a time, each search starting at the first child of the node found so far.
// An empty path or "Ungated" answers with this node itself, and a name that is not found sets node
// to null. The node found can be of any kind; the overload below filters for populations.
bool FAnalysisNode::HasPopulation(const SString& path, FAnalysisNode*& node)
{
    node = this;
    if (path.IsEmpty() || path.IsEqual(SString(kText_UngatedName))) return true;
    SString rest(path);
    // Just one leading "/" is dropped, so "/A/B" and "A/B" mean the same here. FindByPath has
    // already used up the slashes that mean steps upwards.
    if (rest.StartsWith('/')) rest.Delete(0, 1);
    for (const SString& part : SplitPath(rest)) {
        // An empty part ends the walk successfully at the node reached so far: "A/" finds A.
        if (part.IsEmpty()) return true;
        FAnalysisNode* first = node->Child();
        FAnalysisNode* found = first != nullptr ? dynamic_cast<FAnalysisNode*>(first->FindByName(part)) : nullptr;
        if (found == nullptr) {
            node = nullptr;
            return false;
        }
        node = found;
    }
    return true;
}

// The result tells whether the path leads anywhere, not whether it leads to a population. It can
// be true with a null node when the path ends at another kind of node, so a caller that needs the
// population must test node.
bool FAnalysisNode::HasPopulation(const SString& path, FPopulationNode*& node)
{
    FAnalysisNode* found = nullptr;
    const bool any = HasPopulation(path, found);
    node = found != nullptr && found->IsPopulation() ? dynamic_cast<FPopulationNode*>(found) : nullptr;
    return any;
}

// An absolute path is searched from the sample node. A relative one starts at this node and goes
// up one parent for each leading "/": from A/X/Y, "//B" climbs to X, then to A, and looks for B
// there. For a population, the relative paths of GetAllOtherPaths count from its parent, so they
// are to be resolved on that parent.
FAnalysisNode* FAnalysisNode::FindByPath(const SString& path, bool relative)
{
    FAnalysisNode* found = nullptr;
    if (!relative) {
        FSampleNode* sampleNode = ParentSampleNode();
        if (sampleNode == nullptr || !sampleNode->HasPopulation(path, found)) return nullptr;
        return found;
    }
    FAnalysisNode* at = this;
    SString rest(path);
    while (rest.StartsWith('/')) {
        // A path with more steps than there are levels finds nothing; the climb does not stop
        // quietly at the sample.
        if (at->GetType() == kSampleNode || at->Parent() == nullptr) return nullptr;
        at = at->Parent();
        rest.Delete(0, 1);
    }
    return at->HasPopulation(rest, found) ? found : nullptr;
}

// Lists the whole tree of the sample, whichever of its nodes is asked. Without populationsOnly, a
// statistic or graph adds the path of its population, so the same path can appear more than once.
void FAnalysisNode::GetAllPaths(SStringArray& paths, bool populationsOnly, bool byDepth)
{
    FSampleNode* sampleNode = ParentSampleNode();
    if (sampleNode == nullptr) return;
    struct Entry {
        SString path;
        SInt32 depth;
    };
    std::vector<Entry> entries;
    TwistWidgetIterator rows(sampleNode, false, false);
    TwistListNode* row = nullptr;
    rows.Next(row);  // the sample node itself
    while (rows.Next(row)) {
        auto* node = dynamic_cast<FAnalysisNode*>(row);
        if (node == nullptr || (populationsOnly && !node->IsPopulation())) continue;
        Entry entry;
        node->PopulationPath(entry.path);
        // Depth is the number of "/" characters: "A" has depth 0 and "A/B" has depth 1.
        entry.depth = entry.path.CountOccurrences('/');
        entries.push_back(entry);
    }
    // The sort is stable, so paths of equal depth keep their tree order: A, A/B, C becomes A, C,
    // A/B.
    if (byDepth)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (const Entry& entry : entries) paths.InsertItemAt(paths.GetCount(), entry.path);
}

// Walks either this node's subtree or the whole sample tree, leaving out the start row and the
// nodes this one hangs under. With relative set, each path is rewritten as steps from the parent
// of this node's population.
void FAnalysisNode::GetAllOtherPaths(SStringArray& paths, bool relative, bool populationsOnly, bool fromThisNode)
{
    TwistListNode* start = fromThisNode ? static_cast<TwistListNode*>(this) : ParentSampleNode();
    if (start == nullptr) return;
    SString own;
    PopulationPath(own);
    const std::vector<SString> ownParts = SplitPath(own);
    TwistWidgetIterator rows(start, false, false);
    TwistListNode* row = nullptr;
    rows.Next(row);  // the start row
    while (rows.Next(row)) {
        auto* node = dynamic_cast<FAnalysisNode*>(row);
        if (node == nullptr || HasAncestor(node)) continue;
        if (populationsOnly && !node->IsPopulation()) continue;
        SString other;
        node->PopulationPath(other);
        if (!relative) {
            paths.InsertItemAt(paths.GetCount(), other);
            continue;
        }
        // Relative to this node's parent: one "/" per step up from there,
        // then the other path from where the two part.
        const std::vector<SString> otherParts = SplitPath(other);
        // d counts the leading names both paths share. From A/X/Y to A/B, d is 1, from is 1 and
        // one step up remains (3 - 1 - 1), which gives "/B". From A/X to A/B/C no step up remains,
        // which gives "B/C".
        size_t d = 0;
        while (d < ownParts.size() && d < otherParts.size() && ownParts[d].IsEqual(otherParts[d])) ++d;
        // A node below this one is reached through this node's own name.
        const size_t ownLevels = ownParts.size();
        // The cap keeps the last own name in the result: from A/X to A/X/Z, d is 2 but from is 1,
        // which gives "X/Z". Without it, the unsigned count of steps up below would wrap around.
        const size_t from = std::min(d, ownLevels - 1);
        SString entry;
        for (size_t up = ownLevels - 1 - from; up > 0; --up) entry.Append('/');
        JoinPath(otherParts, from, entry);
        paths.InsertItemAt(paths.GetCount(), entry);
    }
}

// Looks at direct children only, and kind, percentile and parameter must all match. Statistics
// already being destroyed are passed over, so the caller is not handed a node that is about to go.
FAnalysisNode* FAnalysisNode::HasStatNode(EStatType kind, const SString& parameter, SInt32 percentile)
{
    for (FAnalysisNode* child = Child(); child != nullptr; child = child->Next()) {
        if (child->GetType() != kStatisticNode || child->IsDestroying()) continue;
        EStatType childKind{};
        SInt32 childPercentile = 0;
        SString childParameter, stain;
        child->GetInfo(childKind, childPercentile, childParameter, stain);
        if (childKind == kind && childPercentile == percentile && childParameter.IsEqual(parameter)) return child;
    }
    return nullptr;
}

// The true result comes with the text "(n/a)", so it does not show that a value exists.
bool FAnalysisNode::GetStatValue(const SString&, const SString&, SString& out)
{
    out.Assign(kText_NotApplicable);
    return true;
}

// Platform children are asked first, then a matching statistic child is looked for, and last the
// node itself is returned. The result is therefore never null, and a caller must not take it as
// proof that a statistic node was found.
FAnalysisNode* FAnalysisNode::GetNodeWithStatValue(const SString& statistic, const SString& parameter)
{
    // Platform statistics are answered by the platform nodes once they exist.
    for (FAnalysisNode* child = Child(); child != nullptr; child = child->Next())
        if (!child->IsDestroying() && child->SuppliesStatistic(statistic, parameter)) return child;
    SInt32 percentile = 0;
    const EStatType kind = StatNameLookup(statistic, percentile);
    if (kind != kStat_None) {
        if (FAnalysisNode* node = HasStatNode(kind, parameter, percentile)) return node;
    }
    return this;
}

void FAnalysisNode::GetQYMLStatCommands(SStringArray& commands, SString& path)
{
    commands.Clear();
    path.Clear();
}

void FAnalysisNode::GetQYMLStatText(const SString& statistic, const SString& parameter, SString& out,
                                    bool withSampleID)
{
    SString path, name(statistic), parm(parameter);
    PopulationPath(path);
    SampleIDT id{};
    // When the identity is not wanted, or no sample is found, the command is built with a null
    // identity pointer.
    FSample* sample = withSampleID ? ParentSample() : nullptr;
    if (sample != nullptr) id = sample->GetSampleID();
    QYML::ConstructStatCommand(out, path, name, parm, sample != nullptr ? &id : nullptr, false);
}

// Answers a property by its name, from the node itself, from a display column or from the sample's
// compensation matrix. The text is cleared first, so an unknown name or a missing sample leaves it
// empty. Names must match exactly, except for the two families tested by prefix further down.
void FAnalysisNode::GetQYMLProperty(const SString& property, SString& out)
{
    out.Clear();
    const UInt32 type = GetType();
    const bool isSample = type == kSampleNode;
    auto is = [&property](const char* name) { return property.IsEqual(SString(name)); };

    if (is("Comment")) {
        GetAnnotation(out);
    } else if (is("GateName") || is("IndentedGateName")) {
        FAnalysisNode* named = this;
        // A platform or overlay node has no gate name to give, so its parent's is used, and the
        // indent below is then the parent's too.
        if (type >= kKineticsNode && type <= kOverlayNode) named = Parent();
        if (named == nullptr) return;
        SString name;
        if (named->GetType() == kSampleNode)
            ColumnText(named, kColumnKindName, name);
        else
            named->GetName(name);
        if (is("IndentedGateName")) {
            // Four spaces for each level: an indent of 2 puts eight spaces before the name.
            for (UInt32 i = 0; i < named->GetIndent(); ++i) out.Append("    ");
        }
        out.Append(name);
    } else if (is("SampleName")) {
        if (FSampleNode* sampleNode = ParentSampleNode()) sampleNode->GetName(out);
    } else if (is("Path")) {
        if (isSample)
            out.Assign(kText_UngatedName);
        else
            PopulationPath(out);
    } else if (is("GateCoordinates")) {
        ColumnText(this, 12, out);
    } else if (is("GateQYML")) {
        ColumnText(this, 19, out);
    } else if (is("GateOffsetVector")) {
        ColumnText(this, 13, out);
    } else if (is("GatePositionArea")) {
        ColumnText(this, 18, out);
    } else if (is("GateParameters")) {
        ColumnText(this, 11, out);
    } else if (is("CompensationMatrixName")) {
        // Compensation belongs to the sample, so this column is asked of the sample node even when
        // a population or graph is queried.
        if (FSampleNode* sampleNode = ParentSampleNode()) ColumnText(sampleNode, 7, out);
    } else if (is("CompensationMatrix")) {
        if (FSampleNode* sampleNode = ParentSampleNode()) ColumnText(sampleNode, 14, out);
    } else if (property.StartsWith("GateVertex")) {
        // The whole property name goes along as the column heading, because the column kind is the
        // same for every "GateVertex" property.
        if (IsPopulation()) ColumnText(this, 255, out, &property);
    } else if (property.StartsWith("CompMatrix")) {
        // "CompMatrixFluorName_i", "CompMatrixDetectorName_j" and
        // "CompMatrixValue_i_j" of the sample's matrix; empty outside it.
        FSample* sample = ParentSample();
        if (sample == nullptr) return;
        const std::string text(property.Data(), static_cast<size_t>(property.Length()));
        // Gives the position just after the number, or npos when no number starts at that place.
        // Callers compare the position with the text's length, so trailing characters such as in
        // "CompMatrixFluorName_3x" leave the property empty.
        auto numberAfter = [&text](size_t at, SInt32& n) {
            char* end = nullptr;
            const long v = std::strtol(text.c_str() + at, &end, 10);
            n = static_cast<SInt32>(v);
            return end != text.c_str() + at ? static_cast<size_t>(end - text.c_str()) : std::string::npos;
        };
        SInt32 i = 0, j = 0;
        if (text.rfind("CompMatrixFluorName_", 0) == 0) {
            if (numberAfter(20, i) == text.size()) sample->GetCompMatrixFluorName(i, out);
        } else if (text.rfind("CompMatrixDetectorName_", 0) == 0) {
            if (numberAfter(23, j) == text.size()) sample->GetCompMatrixDetName(j, out);
        } else if (text.rfind("CompMatrixValue_", 0) == 0) {
            // The offsets 20, 23 and 16 are the lengths of the prefixes. For
            // "CompMatrixValue_2_5", i is read at 16 and at becomes 17, where the "_" stands; j is
            // read at 18 and ends at 19, the length of the text. The test for npos has to come
            // before text[at] is looked at.
            const size_t at = numberAfter(16, i);
            float value = 0;
            if (at != std::string::npos && at < text.size() && text[at] == '_' && numberAfter(at + 1, j) == text.size() &&
                sample->GetCompMatrixElement(i, j, value))
                out.Append(value, 0);
        }
    }
}
