#pragma once
// A batch-output job that collects pictures while tasks run: the drawers of
// its pictures count themselves in while their tasks are outstanding and
// out when they have drawn. When it goes, it tells them (202) so that none
// draws into a list that has gone. Its placeholder window comes with the
// batch output.
#include "Platform/Framework/LBroadcaster.h"
#include "SClass/Strings/SString.h"
#include "Source/QYML/QYMLDrawer.h"

class FWorkspace;
class GenericPreferences;
class PicList;

class MultiTaskPlaceHolder : public QYMLDrawerJob {
public:
    MultiTaskPlaceHolder(FWorkspace* workspace, GenericPreferences* preferences, SInt16 titleIndex,
                         const SString& name);
    ~MultiTaskPlaceHolder() override = default;
    MultiTaskPlaceHolder(const MultiTaskPlaceHolder&) = delete;
    MultiTaskPlaceHolder& operator=(const MultiTaskPlaceHolder&) = delete;

    void IncrementTasks() override { ++fPending; }
    void DecrementTasks(UInt8 cancelled) override;
    LBroadcaster& JobBroadcaster() override { return fBroadcaster; }

    // The master list (not owned) and rectangle of a movie made when the
    // last task has finished.
    void MakeMovie(PicList* list, Rect rect);

    SInt32 PendingTasks() const { return fPending; }
    SInt32 CancelledTasks() const { return fCancelled; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    GenericPreferences* GetPreferences() const { return fPreferences; }
    const SString& GetName() const { return fName; }

private:
    FWorkspace* fWorkspace;
    GenericPreferences* fPreferences;
    SInt16 fTitleIndex;
    SString fName;
    SInt32 fPending = 0;
    SInt32 fCancelled = 0;
    PicList* fMovieList = nullptr;
    Rect fMovieRect{0, 0, 0, 0};
    // Last: it tells the drawers while the rest of the job still exists.
    LBroadcaster fBroadcaster;
};
