/*
 * Draws a translated text as a picture for a batch job. Start breaks the text, binds samples to
 * its pieces and queues the tasks; the last TaskFinished leads to DrawAndGo, as does Start itself
 * when nothing was queued. DrawAndGo puts the picture into the list, signs off from the job and
 * ends the object. The steps share fJob, which is cleared once the job is finished with or has
 * died; while it is null nothing is drawn.
 */
#include "Source/Analysis/QYML/QYMLDrawer.h"

#include "Platform/Framework/LArray.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"

#include <algorithm>
#include <memory>

namespace {

constexpr UInt32 kDrawerPriority = 1700;
// How far a box that fits its text may grow to the right first.
constexpr SInt32 kFitWidening = 5000;

SInt16 ClampToShort(SInt32 x) { return static_cast<SInt16>(std::clamp<SInt32>(x, -32768, 32767)); }

}  // namespace

// ---- the drawer ---------------------------------------------------------------------------------

QYMLDrawer::QYMLDrawer(Rect box, const TextTraitsRecord& traits, bool wrap, PicList* list, QYMLDrawerJob* job,
                       SInt16 penSize, const RGBColor* back, const RGBColor* border, ERotation rotation,
                       bool fitToText)
    : fBox(box),
      fTraits(traits),
      fWrap(wrap ? 1 : 0),
      fFitToText(fitToText ? 1 : 0),
      fList(list),
      fHasBack(back != nullptr ? 1 : 0),
      fHasBorder(border != nullptr ? 1 : 0),
      fBack(back != nullptr ? *back : RGBColor{}),
      fBorder(border != nullptr ? *border : RGBColor{}),
      fPenSize(penSize),
      fJob(job),
      fRotation(rotation)
{
    // Paired with the DecrementTasks in DrawAndGo, so the job counts this box as outstanding until
    // it is drawn.
    if (fJob != nullptr) {
        fJob->IncrementTasks();
        fJob->JobBroadcaster().AddListener(this);
    }
}

QYMLDrawer::~QYMLDrawer() = default;

void QYMLDrawer::Start(const SString& text, const PieceSampler& sampleOf, SInt32 sigFigs, Rect box,
                       const TextTraitsRecord& traits, bool wrap, PicList* list, QYMLDrawerJob* job,
                       SInt16 penSize, const RGBColor* back, const RGBColor* border, ERotation rotation,
                       bool fitToText)
{
    auto* drawer = new QYMLDrawer(box, traits, wrap, list, job, penSize, back, border, rotation, fitToText);
    char* broken = nullptr;
    LArray* pieces = nullptr;
    drawer->BreakText(text.Data(), text.Length(), broken, pieces);
    if (pieces != nullptr && sampleOf) {
        const SInt32 n = SInt32(pieces->GetCount());
        for (SInt32 i = 1; i <= n; ++i) {
            QYMLPieceInfo piece;
            if (!pieces->FetchItemAt(i, &piece)) continue;
            // FetchItemAt fills a local copy, so the sample must be stored back, and before
            // ParseText, because evaluating a piece reads its sample.
            piece.sample = sampleOf(piece, broken);
            pieces->SetItemAt(i, &piece);
        }
    }
    drawer->fSigFigs = sigFigs;
    drawer->ParseText(kQYMLRefreshAll, kDrawerPriority, nullptr);
    // A text without pieces queues no task: nothing will call back.
    if (drawer->TaskCount() == 0) drawer->DrawAndGo();
}

void QYMLDrawer::TaskFinished(TaskOutput& output)
{
    // The translator deletes a stopped object after its last task.
    const bool goesNow = (fStopped || fSelfDelete) && fTasks <= 1;
    QYML::TaskFinished(output);
    // The base call may have deleted this object. goesNow is a local and is tested first, so in
    // that case no field is read.
    if (goesNow || fTasks > 0 || fStopped) return;
    DrawAndGo();
}

void QYMLDrawer::DrawAndGo()
{
    // Without a job nobody would see the drawing.
    if (fJob == nullptr) {
        DeleteExec();
        return;
    }
    char* translated = nullptr;
    SInt32 length = 0;
    GetParsedText(translated, length);
    const SString text(translated != nullptr ? translated : "", translated != nullptr ? length : 0);

    Rect box = fBox;
    Rect used = box;
    if (fFitToText) {
        // The sum is made in 32 bits and capped: a right edge of 30000 gives 32767, not a wrapped
        // 35000. The first DrawTextBox then reports the space used, which becomes the box.
        box.right = ClampToShort(std::min<SInt32>(SInt32(box.right) + kFitWidening, 32767));
        used = box;
        DrawTextBox(text, box, fTraits, fWrap != 0, used, false, true, false, fRotation);
        box = used;
    }
    // The text area lies one pen width inside the box: with a pen of 2, a box from top 10 to
    // bottom 50 leaves 12 to 48.
    Rect area{ClampToShort(box.top + fPenSize), ClampToShort(box.left + fPenSize), ClampToShort(box.bottom - fPenSize),
              ClampToShort(box.right - fPenSize)};
    Pic* picture = DrawTextBoxPic(text, box, area, fTraits, fWrap != 0, used, fPenSize, fRotation,
                                  fHasBack ? &fBack : nullptr, fHasBorder ? &fBorder : nullptr);
    if (fList != nullptr)
        fList->Replace(1, picture, fFitToText != 0);
    else
        delete picture;

    // Forget the job and stop listening before the count drops, so that a job ending in response
    // cannot call back into this object.
    QYMLDrawerJob* job = fJob;
    fJob = nullptr;
    job->JobBroadcaster().RemoveListener(this);
    job->DecrementTasks(false);
    DeleteExec();
}

void QYMLDrawer::ListenToMessage(MessageT message, void*)
{
    if (message != msg_BroadcasterDied) return;
    // Cleared first, so that nothing later signs off from a job that is already gone.
    fJob = nullptr;
    Delete();
}
