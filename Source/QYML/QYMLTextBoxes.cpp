/*
 * Translates the text of layout boxes through QYML and remembers translations whose statistics are
 * still being computed. In queue mode an unfinished translator goes into fPending and this object
 * listens to it. When it reports that it is done, the box is refreshed, and the next Translate
 * call with the same text collects the result. Other modes keep nothing between calls. Drop is the
 * one way out of fPending, and it also gives up the translator.
 */
#include "Source/QYML/QYMLTextBoxes.h"

#include "Platform/Framework/LListener.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/QYML/QYML.h"
#include "Source/Workspace/Nodes/FStatNode.h"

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
        // A mode without a case of its own is treated as a placeholder.
        default: return kQYMLPlaceholder;
    }
}

// A box's translation whose statistics are computed by tasks. The box is
// named by its live-object token: it may be deleted before the tasks end.
struct PendingTextBox {
    QYML* translator;
    UInt32 boxToken;
    SString source;
};

class QYMLTextBoxTranslation : public IObTextTranslation, public LListener {
public:
    UInt8 Translate(ObTextBox& box, const char* text, SInt32 length, Mode mode, SString& out) override
    {
        // Stays empty unless a translation completes, so the returned state must be looked at as
        // well.
        out.Clear();
        const SString source(text ? text : "", text ? length : 0);
        if (mode == kQueueTasks) {
            auto it = FindPending(box.GetDragToken());
            if (it != fPending.end()) {
                // A pending result is valid only for the text it was started with; after an edit
                // the old translator is dropped and a new one started.
                if (SameText(it->source, source)) {
                    char* parsed = nullptr;
                    SInt32 parsedLength = 0;
                    const UInt8 state = it->translator->GetParsedText(parsed, parsedLength);
                    // Still computing: the entry stays, and no second translator is started for
                    // the same text.
                    if (state == QYML::kParsedParsing) return state;
                    // The text is copied before Drop, since it was obtained from the translator
                    // that Drop deletes.
                    if (state == QYML::kParsedComplete) out.Assign(parsed, parsedLength);
                    Drop(it);
                    // A parse that ended in some other state falls through and is tried afresh
                    // below.
                    if (state == QYML::kParsedComplete) return state;
                } else {
                    Drop(it);
                }
            }
        }
        auto* translator = new QYML(true);
        char* broken = nullptr;
        LArray* pieces = nullptr;
        translator->BreakText(source.Data(), source.Length(), broken, pieces);
        {
            // The block ends the figures object's life right after the parse that needs it.
            StQYMLSigFigs figures(PreferencesService::Get().SignificantFigures());
            translator->ParseText(QYMLModeOfTextBox(mode), kTextBoxTaskPriority, nullptr);
        }
        char* parsed = nullptr;
        SInt32 parsedLength = 0;
        const UInt8 state = translator->GetParsedText(parsed, parsedLength);
        if (state == QYML::kParsedParsing && mode == kQueueTasks) {
            // Only an unfinished translator is listened to and stored; from now on the entry, not
            // this call, is responsible for deleting it.
            translator->AddListener(this);
            fPending.push_back(PendingTextBox{translator, box.GetDragToken(), source});
            return state;
        }
        if (state == QYML::kParsedComplete) out.Assign(parsed, parsedLength);
        translator->Delete();
        // Outside queue mode no entry is kept, so an unfinished parse is reported as complete with
        // out empty.
        return state == QYML::kParsedParsing ? UInt8(QYML::kParsedComplete) : state;
    }

    bool StatisticLayoutText(const DragInfoRec& record, SString& out) override
    {
        // False means that the drag carries no statistic node, and out is then left as it was.
        auto* node = dynamic_cast<FStatNode*>(GetDragNode(record));
        if (node == nullptr) return false;
        node->GetLayoutText(out);
        return true;
    }

    // The last task of a translator finished: its box draws the result, or,
    // when the box has gone, the translator goes too.
    void ListenToMessage(MessageT message, void*) override
    {
        if (message != msg_QYMLAllDone) return;
        // The message is not used to tell which translator finished, so each entry is asked for
        // its state.
        for (size_t i = 0; i < fPending.size();) {
            char* parsed = nullptr;
            SInt32 length = 0;
            if (fPending[i].translator->GetParsedText(parsed, length) == QYML::kParsedParsing) {
                ++i;
                continue;
            }
            if (ObDraw* box = ObDraw::FindByDragToken(fPending[i].boxToken)) {
                // The entry is kept although it is finished: Translate takes the text from it when
                // the box asks again.
                box->Refresh();
                ++i;
            } else {
                // The index stays put because the next entry moves into this place: with three
                // entries, dropping number 1 brings number 2 to position 1.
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
        // Fetched before the erase, which invalidates the iterator. The listener is removed before
        // Delete, so the translator no longer has this object to report to.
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
    // Static because the service is handed its address and uses it after this function returns.
    static QYMLTextBoxTranslation sTranslation;
    ObTextTranslationService::Install(&sTranslation);
}
