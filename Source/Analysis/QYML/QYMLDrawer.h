#pragma once
// The text box of a layout drawn for a batch job: a translator that
// refreshes every piece of the box's text through tasks and, once the last
// task has finished, draws the translated text in the box's style in place
// of the placeholder (item 1) of the box's picture list. It counts as one
// outstanding task of the job until it has drawn, and then goes away by
// itself; when the job goes first it stops without drawing. Nobody holds
// it: Start makes it and hands it to the task manager.
#include "Platform/Framework/LListener.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Tasks/QYMLDrawerJob.h"

#include <functional>

class PicList;


class QYMLDrawer : public QYML, public LListener {
public:
    // The sample a piece is evaluated for (the broken text holds its characters).
    using PieceSampler = std::function<FSample*(const QYMLPieceInfo& piece, const char* brokenText)>;

    // Breaks text, gives every piece its sample, formats statistics with
    // sigFigs and queues a task for every piece (priority 1700). box, traits,
    // wrap, penSize, back, border (null: none), rotation and fitToText are the
    // box's style; list's item 1 is replaced by the drawing.
    static void Start(const SString& text, const PieceSampler& sampleOf, SInt32 sigFigs, Rect box,
                      const TextTraitsRecord& traits, bool wrap, PicList* list, QYMLDrawerJob* job,
                      SInt16 penSize, const RGBColor* back, const RGBColor* border, ERotation rotation,
                      bool fitToText);

    // After the last task: draws, replaces the placeholder, tells the job and goes.
    void TaskFinished(TaskOutput& output) override;
    // 202 from the job: forget it and stop.
    void ListenToMessage(MessageT message, void* parameter) override;

private:
    QYMLDrawer(Rect box, const TextTraitsRecord& traits, bool wrap, PicList* list, QYMLDrawerJob* job,
               SInt16 penSize, const RGBColor* back, const RGBColor* border, ERotation rotation,
               bool fitToText);
    ~QYMLDrawer() override;

    void DrawAndGo();

    Rect fBox;
    TextTraitsRecord fTraits;
    UInt8 fWrap;
    UInt8 fFitToText;
    PicList* fList;  // not owned
    UInt8 fHasBack;
    UInt8 fHasBorder;
    RGBColor fBack;
    RGBColor fBorder;
    SInt16 fPenSize;
    QYMLDrawerJob* fJob;  // not owned; null once the job has gone
    ERotation fRotation;
};
