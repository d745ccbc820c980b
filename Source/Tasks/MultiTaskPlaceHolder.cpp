#include "Source/Tasks/MultiTaskPlaceHolder.h"

MultiTaskPlaceHolder::MultiTaskPlaceHolder(FWorkspace* workspace, GenericPreferences* preferences,
                                           SInt16 titleIndex, const SString& name)
    : fWorkspace(workspace), fPreferences(preferences), fTitleIndex(titleIndex), fName(name)
{
}

void MultiTaskPlaceHolder::DecrementTasks(UInt8 cancelled)
{
    // A drawer that reports twice must not make the count negative.
    if (fPending > 0) --fPending;
    if (cancelled != 0) ++fCancelled;
}

void MultiTaskPlaceHolder::MakeMovie(PicList* list, Rect rect)
{
    fMovieList = list;
    fMovieRect = rect;
}
