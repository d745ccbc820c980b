#pragma once
// A job inside a batch job: it collects the layers of one layout item and
// counts as one outstanding task of its parent until its own tasks have
// all reported. Each 'LItm' result names a registered picture and a 0-based
// layer index; the picture replaces item index + 1 of the layer list. At
// the end the layers may be flattened into one bitmap, and the parent is
// told. A failed or cancelled task, the parent going, or tasks that can no
// longer come end it as cancelled.
#include "Platform/Framework/LListener.h"
#include "Source/Data/Tasks/MultiTaskProcessor.h"

class GenericPreferences;
class PicList;

class LayoutMultiLayerProcessor : public MultiTaskProcessor, public LListener {
public:
    // Counts itself in with the parent (which may be null). Keep a Ref.
    // preferences (the parent's, may be null) draw the layers.
    static LayoutMultiLayerProcessor* New(QYMLDrawerJob* parent, bool compress,
                                          GenericPreferences* preferences = nullptr);
    ~LayoutMultiLayerProcessor() override;

    // The layers (not owned: the layout item's list).
    void SetPicList(PicList* list) { fList = list; }
    void SetRects(Rect first, Rect second, Rect third);
    void SetBackColor(RGBColor color) { fBackColor = color; }

    // Takes the result's picture out of the registry in every case.
    void TaskFinished(TaskOutput& output) override;
    // 202 from the parent: it is going.
    void ListenToMessage(MessageT message, void* parameter) override;

    // Flattens items 2 to the end of the list into one 32-bit bitmap on back.
    static void CompressToBitmap(PicList* list, RGBColor back);

    QYMLDrawerJob* GetParent() const { return fParent; }
    // Null once the parent has gone with them.
    GenericPreferences* GetPreferences() const override { return fPreferences; }
    // The preferences' task reference for the layer tasks; 0 without them.
    SInt32 PreferencesReference() const { return fPreferencesReference; }
    const Rect* GetRects() const { return fRects; }

protected:
    void AllTasksFinished(bool cancelled) override;

private:
    LayoutMultiLayerProcessor(QYMLDrawerJob* parent, bool compress, GenericPreferences* preferences);
    void ForgetPreferences();

    QYMLDrawerJob* fParent;
    GenericPreferences* fPreferences;
    SInt32 fPreferencesReference = 0;
    PicList* fList = nullptr;
    Rect fRects[3]{};
    bool fCompress;
    RGBColor fBackColor{0xFFFF, 0xFFFF, 0xFFFF};
};
