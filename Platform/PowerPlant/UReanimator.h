#pragma once
// Builds pane trees from layout files: Resources/PPob/<number>.txt.
#include "Platform/PowerPlant/PP_Types.h"

#include <string_view>

class LPane;
class LView;
class LCommander;
struct LLayoutObject;

class UReanimator {
public:
    // Reads layout inResID of inResType ('PPob') and builds its tree under
    // the default view (a window's layout needs none) and default commander;
    // every pane is finished (FinishCreate) once the tree is whole. Throws
    // resNotFound for a missing layout, paramErr for a bad one or an
    // unregistered class ID.
    static LPane* ReadObjects(ResType inResType, ResIDT inResID);
    template <class T>
    static T* CreateObjects(ResIDT inResID) { return dynamic_cast<T*>(ReadObjects('PPob', inResID)); }
    // The same from layout text (tests, generated layouts).
    static LPane* ReadObjectsFromText(std::string_view inText);
    // Builds one parsed object and its children inside inSuper.
    static LPane* BuildObject(const LLayoutObject& inObject, LView* inSuper);
};
