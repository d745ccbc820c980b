/*
 * Translates the text of drawing boxes through the text language and answers the boxes' other
 * requests: dependencies, samples, dragged statistics, the editor and drawing for a job. Where
 * text is translated or searched, it is first broken into pieces that the box completes with its
 * own context. Translate in queue mode may leave a translator in fPending; when its tasks end,
 * ListenToMessage refreshes the box, and a later Translate with the same text collects the result.
 * InstallQYMLTextBoxes puts the one shared translation object in place.
 */
#include "Source/UI/QYML/QYMLTextBoxes.h"

#include "Platform/Framework/LListener.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Platform/Framework/LArray.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Analysis/QYML/QYMLDrawer.h"
#include "Source/Data/Tasks/MultiTaskProcessor.h"
#include "Source/UI/QYML/QYMLEditor.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"

#include <algorithm>
#include <vector>

namespace {

constexpr UInt32 kTextBoxTaskPriority = 1900;

QYMLMode QYMLModeOfTextBox(IObTextTranslation::Mode mode)
{
    switch (mode) {
        case IObTextTranslation::kQueueTasks: return kQYMLQueueTasks;
        case IObTextTranslation::kComputeNow: return kQYMLComputeNow;
        case IObTextTranslation::kGuess: return kQYMLGuess;
        default: return kQYMLPlaceholder;
    }
}

// Gives every piece of the broken text its context from the box's view.
void QYMLFillBoxPieces(ObTextBox& box, QYML& translator)
{
    LArray* pieces = translator.Pieces();
    if (pieces == nullptr) return;
    // BrokenText is const but FillTextPieceInfo wants a writable pointer, hence the cast.
    char* broken = const_cast<char*>(translator.BrokenText());
    const SInt32 n = SInt32(pieces->GetCount());
    for (SInt32 i = 1; i <= n; ++i) {
        QYMLPieceInfo piece;
        // FetchItemAt copies the piece out, so without SetItemAt below the context the box adds
        // would be lost. Positions count from 1.
        if (!pieces->FetchItemAt(i, &piece)) continue;
        box.FillTextPieceInfo(piece, broken);
        pieces->SetItemAt(i, &piece);
    }
}

// A translator holding the box's text broken, each piece completed.
void QYMLBreakBoxText(ObTextBox& box, QYML& translator, const char* text, SInt32 length)
{
    char* broken = nullptr;
    LArray* pieces = nullptr;
    // Null text counts as empty whatever its length. The two results are not used here; the next
    // step asks the translator for them.
    translator.BreakText(text != nullptr ? text : "", text != nullptr ? length : 0, broken, pieces);
    QYMLFillBoxPieces(box, translator);
}

// A box's translation whose statistics are computed by tasks. The box is
// named by its live-object token: it may be deleted before the tasks end.
struct PendingTextBox {
    // Owned by the entry; Drop ends the listening and calls Delete.
    QYML* translator;
    UInt32 boxToken;
    // The text asked for, so that a result for older text is not shown.
    SString source;
};

class QYMLTextBoxTranslation : public IObTextTranslation, public LListener {
public:
    UInt8 Translate(ObTextBox& box, const char* text, SInt32 length, Mode mode, SString& out) override
    {
        out.Clear();
        const SString source(text ? text : "", text ? length : 0);
        // Queue mode first looks for an earlier request of this box. Same text and still parsing:
        // the request stays and nothing new starts. Same text and complete: its result is handed
        // over. Anything else, such as edited text, drops the entry and translates afresh below.
        if (mode == kQueueTasks) {
            auto it = FindPending(box.GetDragToken());
            if (it != fPending.end()) {
                if (SameText(it->source, source)) {
                    char* parsed = nullptr;
                    SInt32 parsedLength = 0;
                    const UInt8 state = it->translator->GetParsedText(parsed, parsedLength);
                    if (state == QYML::kParsedParsing) return state;
                    // Copied before Drop calls Delete on the translator the pointer came from.
                    if (state == QYML::kParsedComplete) out.Assign(parsed, parsedLength);
                    Drop(it);
                    if (state == QYML::kParsedComplete) return state;
                } else {
                    Drop(it);
                }
            }
        }
        auto* translator = new QYML(true);
        QYMLBreakBoxText(box, *translator, source.Data(), source.Length());
        {
            // The figures object lives only for this block, so it covers the ParseText call and is
            // gone before the result is read.
            StQYMLSigFigs figures(PreferencesService::Get().SignificantFigures());
            translator->ParseText(QYMLModeOfTextBox(mode), kTextBoxTaskPriority, nullptr);
        }
        char* parsed = nullptr;
        SInt32 parsedLength = 0;
        const UInt8 state = translator->GetParsedText(parsed, parsedLength);
        // The translator now belongs to fPending. An earlier entry of this box was returned or
        // dropped above, so the box has one at a time.
        if (state == QYML::kParsedParsing && mode == kQueueTasks) {
            translator->AddListener(this);
            fPending.push_back(PendingTextBox{translator, box.GetDragToken(), source});
            return state;
        }
        if (state == QYML::kParsedComplete) out.Assign(parsed, parsedLength);
        translator->Delete();
        // Outside queue mode no entry waits for tasks, so an unfinished parse is reported as
        // complete with out empty, and the caller does not expect more.
        return state == QYML::kParsedParsing ? UInt8(QYML::kParsedComplete) : state;
    }

    bool StatisticLayoutText(const DragInfoRec& record, SString& out) override
    {
        auto* node = dynamic_cast<FStatNode*>(GetDragNode(record));
        if (node == nullptr) return false;
        node->GetLayoutText(out);
        return true;
    }

    void DependentNodes(ObTextBox& box, const char* text, SInt32 length,
                        std::vector<ObTextDependency>& out) override
    {
        QYML translator(false);
        QYMLBreakBoxText(box, translator, text, length);
        LArray* pieces = translator.Pieces();
        const SInt32 n = pieces != nullptr ? SInt32(pieces->GetCount()) : 0;
        for (SInt32 i = 1; i <= n; ++i) {
            QYMLPieceInfo piece;
            if (!pieces->FetchItemAt(i, &piece)) continue;
            FAnalysisNode* node = translator.GetDependentNode(piece);
            if (node == nullptr) continue;
            // A node named by several pieces is listed once, and one already in out is not added
            // again.
            if (std::none_of(out.begin(), out.end(), [node](const ObTextDependency& d) { return d.node == node; }))
                out.push_back(ObTextDependency{node, static_cast<LBroadcaster*>(node)});
        }
    }

    bool IsExecuting(ObTextBox& box) override
    {
        auto it = FindPending(box.GetDragToken());
        // A box with no pending entry is not executing, even if its text holds statistics.
        return it != fPending.end() && it->translator->IsExecuting();
    }

    bool RewriteSamples(ObTextBox& box, const char* text, SInt32 length, SampleRewrite how, FWorkspace* workspace,
                        SampleIDTArray* oldIDs, SampleIDTArray* newIDs, SString& out) override
    {
        out.Clear();
        const SString source(text != nullptr ? text : "", text != nullptr ? length : 0);
        QYML translator(how == kReplaceSample);
        QYMLBreakBoxText(box, translator, source.Data(), source.Length());
        switch (how) {
            case kReplaceSample: translator.ReplaceSample(out, source.Data()); return true;
            case kRecordBatchSample: {
                FGroup* group = workspace != nullptr ? AnalysisHostOf(workspace)->CurrentGroup() : nullptr;
                // The group may be null here, without a workspace or a current group.
                return translator.RecordBatchSampleID(group, out, source.Data());
            }
            case kRemapSamples:
                // Without both lists no mapping exists: the text comes back unchanged, with false.
                if (oldIDs == nullptr || newIDs == nullptr) {
                    out.Assign(source);
                    return false;
                }
                translator.RemapSampleIDs(*oldIDs, *newIDs, out, source.Data());
                return true;
        }
        out.Assign(source);
        return false;
    }

    void AddReferencedSamples(ObTextBox& box, const char* text, SInt32 length, SampleIDTArray& ids) override
    {
        QYML translator(false);
        QYMLBreakBoxText(box, translator, text, length);
        translator.AddReferencedSamples(ids);
    }

    void StatisticDropEnded(const DragInfoRec& record) override
    {
        TwistListNode* node = GetDragNode(record);
        if (IAnalysisHost* host = node != nullptr ? node->GetHost() : nullptr) host->DropNodeLists();
    }

    IObTextEditor* OpenEditor(ObTextBox& box, FWorkspace* workspace) override
    {
        return QYMLEditor::CreateQYMLEditor(&box, workspace);
    }

    bool DrawForJob(ObTextBox& box, MultiTaskProcessor* job, const Rect& frame, PicList* list, SInt16 penWidth,
                    const RGBColor* back, const RGBColor* border) override
    {
        if (job == nullptr || list == nullptr) return false;
        // The piece arrives const, so the box completes a copy, and only the sample found is
        // passed on.
        auto sampleOf = [&box](const QYMLPieceInfo& piece, const char* broken) -> FSample* {
            QYMLPieceInfo completed = piece;
            char* text = const_cast<char*>(broken);
            box.FillTextPieceInfo(completed, text);
            return completed.sample;
        };
        QYMLDrawer::Start(box.GetText(), sampleOf, PreferencesService::Get().SignificantFigures(), frame,
                          box.GetTextTraits(), box.GetWrapping() != 0, list, job, penWidth, back, border,
                          box.GetRotation(), box.GetSizeToText() != 0);
        return true;
    }

    // The last task of a translator finished: its box draws the result, or,
    // when the box has gone, the translator goes too.
    void ListenToMessage(MessageT message, void*) override
    {
        if (message != msg_QYMLAllDone) return;
        // The message is not used to tell which translator ended, so the loop looks at every
        // entry. A finished one with a live box stays for the next Translate to collect. Drop
        // moves later entries down, so i then stands still: dropping entry 1 of 0 to 2 puts the
        // old entry 2 at 1.
        for (size_t i = 0; i < fPending.size();) {
            char* parsed = nullptr;
            SInt32 length = 0;
            if (fPending[i].translator->GetParsedText(parsed, length) == QYML::kParsedParsing) {
                ++i;
                continue;
            }
            if (ObDraw* box = ObDraw::FindByDragToken(fPending[i].boxToken)) {
                box->Refresh();
                ++i;
            } else {
                Drop(fPending.begin() + std::ptrdiff_t(i));
            }
        }
    }

private:
    static bool SameText(const SString& a, const SString& b)
    {
        return a.Length() == b.Length() && SString::Compare(a.Data(), b.Data(), a.Length(), b.Length()) == 0;
    }

    std::vector<PendingTextBox>::iterator FindPending(UInt32 token)
    {
        return std::find_if(fPending.begin(), fPending.end(),
                            [token](const PendingTextBox& p) { return p.boxToken == token; });
    }

    void Drop(std::vector<PendingTextBox>::iterator it)
    {
        // The pointer is taken first because erase makes the iterator invalid, and the listener
        // goes before Delete so the translator no longer reports to this object.
        QYML* translator = it->translator;
        fPending.erase(it);
        translator->RemoveListener(this);
        translator->Delete();
    }

    std::vector<PendingTextBox> fPending;
};

}  // namespace

void InstallQYMLTextBoxes()
{
    // Static because the service is given its address; a second call installs the same object with
    // its pending entries.
    static QYMLTextBoxTranslation sTranslation;
    ObTextTranslationService::Install(&sTranslation);
}
