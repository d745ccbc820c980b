// Evaluation of one command piece: keyword values of the piece's sample,
// statistics and properties of the analysis node that the command's path
// names below that sample's node. Missing samples, nodes and keywords give
// fixed texts; only a statistic the node cannot deliver leaves the piece
// without a result.
#include "Source/Analysis/QYML/QYML.h"

#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include <vector>

const char* const QYMLNodeProperty_Comment = "Comment";
const char* const QYMLNodeProperty_Name = "GateName";
const char* const QYMLNodeProperty_IndentedName = "IndentedGateName";
const char* const QYMLNodeProperty_SampleName = "SampleName";
const char* const QYMLNodeProperty_Path = "Path";
const char* const QYMLNodeProperty_GateCoordinates = "GateCoordinates";
const char* const QYMLNodeProperty_GateQYML = "GateQYML";
const char* const QYMLNodeProperty_GateOffset = "GateOffsetVector";
const char* const QYMLNodeProperty_GateInfo = "GatePositionArea";
const char* const QYMLNodeProperty_CompMatrixName = "CompensationMatrixName";
const char* const QYMLNodeProperty_CompMatrix = "CompensationMatrix";
const char* const QYMLNodeProperty_GateVertexBase = "GateVertex";
const char* const QYMLNodeProperty_GateVertex = "GateVertex_xx_yy";
const char* const QYMLNodeProperty_CompMatrixValueBase = "CompMatrixValue";
const char* const QYMLNodeProperty_CompMatrixElement = "CompMatrixValue_xx_yy";
const char* const QYMLNodeProperty_CompMatrixNameBase = "CompMatrixName";
const char* const QYMLNodeProperty_CompMatrixColName = "CompMatrixName_xx";
const char* const QYMLNodeProperty_CompMatrixFluorNameBase = "CompMatrixFluorName";
const char* const QYMLNodeProperty_CompMatrixFluorName = "CompMatrixFluorName_xx";
const char* const QYMLNodeProperty_CompMatrixDetectorNameBase = "CompMatrixDetectorName";
const char* const QYMLNodeProperty_CompMatrixDetectorName = "CompMatrixDetectorName_xx";
const char* const QYMLNodeProperty_GateParameters = "GateParameters";

namespace {

constexpr const char kKeywordNotFound[] = "Keyword not found";
constexpr const char kSubsetDoesNotExist[] = "Subset does not exist";

// Keyword values come from data files, and a value beginning "QYML=" is
// itself evaluated, so a value may name itself directly or through others.
// A keyword already being evaluated for the same sample, or one nested
// deeper than kMaxKeywordNesting, is read as it is stored instead of being
// evaluated. (How many nested translations one outermost evaluation may
// start is limited by the single-sample evaluator.)
constexpr size_t kMaxKeywordNesting = 8;

struct KeywordInEvaluation {
    FSample* sample;
    SString name;
};

std::vector<KeywordInEvaluation>& KeywordsInEvaluation()
{
    static std::vector<KeywordInEvaluation> active;
    return active;
}

// Holds one keyword as being evaluated for its scope.
class StKeywordEvaluation {
public:
    StKeywordEvaluation(FSample* sample, const SString& name) { KeywordsInEvaluation().push_back({sample, name}); }
    ~StKeywordEvaluation() { KeywordsInEvaluation().pop_back(); }
    StKeywordEvaluation(const StKeywordEvaluation&) = delete;
    StKeywordEvaluation& operator=(const StKeywordEvaluation&) = delete;

    static bool MustReadRaw(FSample* sample, const SString& name)
    {
        const std::vector<KeywordInEvaluation>& active = KeywordsInEvaluation();
        if (active.size() >= kMaxKeywordNesting) return true;
        for (const KeywordInEvaluation& k : active)
            if (k.sample == sample && k.name.IsEqualCaseless(name)) return true;
        return false;
    }
};

// The target after its first "/"; empty when it has none.
SString NodePathOf(const SString& target)
{
    const SInt32 slash = target.Find('/');
    if (slash < 0) return SString();
    return SString(target.Data() + slash + 1, target.Length() - slash - 1);
}

// The statistic, parameter and node path of a statistic command.
void SplitStatCommand(const SString& command, bool useUniversal, const SString& universalPath,
                      SString& statistic, SString& parameter, SString& nodePath)
{
    SString target;
    QYML::GetStatCommandPieces(command, target, statistic, parameter, useUniversal, universalPath);
    nodePath = NodePathOf(target);
}

// The translator's -1 stands for the string library's own default.
SInt32 LibrarySigFigs(SInt32 sigFigs)
{
    return sigFigs == -1 ? 0 : sigFigs;
}

bool NodeStatValue(FAnalysisNode* node, const SString& statistic, const SString& parameter,
                   SString& out, bool compute)
{
    if (auto* population = dynamic_cast<FPopulationNode*>(node))
        return population->GetStatValue(statistic, parameter, out, true, compute);
    return node->GetStatValue(statistic, parameter, out);
}

}  // namespace

bool QYML::ParseKeyToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber)
{
    SString sampleText, keyword;
    GetKeyCommandPieces(GetTextPiece(piece), sampleText, keyword);

    SString result;
    if (piece.sample == nullptr) {
        result.Assign(kKeywordNotFound);
    } else {
        SString value;
        bool found;
        if (StKeywordEvaluation::MustReadRaw(piece.sample, keyword)) {
            found = piece.sample->GetKeywordValue(keyword, value, true);
        } else {
            StKeywordEvaluation evaluating(piece.sample, keyword);
            found = piece.sample->GetKeywordValue(keyword, value, false);
        }
        if (found) {
            value.StripAnyOf("\r\t");
            result.Assign(value);
        } else {
            result.Assign(' ');
        }
    }
    TranslateResult(result);
    OutputPieceResult(piece, pieceNumber, result);
    return true;
}

namespace {

// The text of a statistic command for the piece's sample, looked up or
// computed; false when the node cannot deliver it (nothing to write).
template <class NodeByPath>
bool StatisticText(const SString& command, bool useUniversal, const SString& universalPath, FSample* sample,
                   SInt32 sigFigs, bool compute, NodeByPath nodeByPath, SString& result)
{
    SString statistic, parameter, path;
    SplitStatCommand(command, useUniversal, universalPath, statistic, parameter, path);
    if (sample == nullptr) {
        result.Assign(kText_NotApplicable);
        return true;
    }
    FAnalysisNode* node = nodeByPath(path);
    if (node == nullptr) {
        result.Assign(kInvalidStatString);
        return true;
    }
    // A parameter the sample makes on demand must exist before the node computes.
    sample->FindParmByName(parameter, compute);
    try {
        StQYMLSigFigs figures(LibrarySigFigs(sigFigs));
        // Computing, whatever the node gave is the value.
        return NodeStatValue(node, statistic, parameter, result, compute) || compute;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool QYML::FindStatToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber)
{
    SString result;
    if (!StatisticText(GetTextPiece(piece), fUseUniversalPath != 0, fUniversalPath, piece.sample, fSigFigs, false,
                       [&](SString& path) { return GetNode(piece, path); }, result))
        return false;
    TranslateResult(result);
    OutputPieceResult(piece, pieceNumber, result);
    return true;
}

bool QYML::ParseStatToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber)
{
    SString result;
    if (!StatisticText(GetTextPiece(piece), fUseUniversalPath != 0, fUniversalPath, piece.sample, fSigFigs, true,
                       [&](SString& path) { return GetNode(piece, path); }, result))
        return false;
    // The translator may have let go of its pieces while the node computed.
    if (fReleased) return false;
    TranslateResult(result);
    OutputPieceResult(piece, pieceNumber, result);
    return true;
}

bool QYML::ParsePropToOutput(QYMLPieceInfo& piece, SInt32 pieceNumber)
{
    SString target, property;
    GetPropCommandPieces(GetTextPiece(piece), target, property, fUseUniversalPath != 0, fUniversalPath);

    SString result;
    if (FAnalysisNode* node = GetDependentNode(piece))
        node->GetQYMLProperty(property, result);
    else
        result.Assign(kSubsetDoesNotExist);
    TranslateResult(result);
    OutputPieceResult(piece, pieceNumber, result);
    return true;
}

FAnalysisNode* QYML::GetNode(QYMLPieceInfo& piece, SString& nodePath)
{
    if (piece.sample == nullptr) return nullptr;
    FAnalysisNode* node = piece.sample->GetNode();
    if (node == nullptr) return nullptr;

    SInt32 start = 0;
    while (start <= nodePath.Length()) {
        SInt32 end = nodePath.Find('/', start);
        if (end < 0) end = nodePath.Length();
        if (end == start) break;  // an empty part ends the walk
        const SString name(nodePath.Data() + start, end - start);
        FAnalysisNode* child = node->Child();
        if (child == nullptr || child->IsDestroying()) return nullptr;
        auto* found = dynamic_cast<FAnalysisNode*>(child->FindByName(name));
        if (found == nullptr || found->IsDestroying()) return nullptr;
        node = found;
        start = end + 1;
    }
    return node;
}

FAnalysisNode* QYML::GetDependentNode(QYMLPieceInfo& piece)
{
    switch (piece.type) {
        case kQYMLKeywordPiece:
            return piece.sample != nullptr ? piece.sample->GetNode() : nullptr;
        case kQYMLStatisticPiece: {
            SString statistic, parameter, path;
            SplitStatCommand(GetTextPiece(piece), fUseUniversalPath != 0, fUniversalPath, statistic,
                             parameter, path);
            FAnalysisNode* node = GetNode(piece, path);
            return node != nullptr ? node->GetNodeWithStatValue(statistic, parameter) : nullptr;
        }
        case kQYMLPropertyPiece: {
            SString target, property;
            GetPropCommandPieces(GetTextPiece(piece), target, property, fUseUniversalPath != 0,
                                 fUniversalPath);
            SString path = NodePathOf(target);
            return GetNode(piece, path);
        }
        default:
            return nullptr;
    }
}
