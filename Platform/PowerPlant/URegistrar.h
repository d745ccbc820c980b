#pragma once
// The class registry: four-character class IDs to the functions that build
// a pane from its layout object. A later registration of an ID wins.
#include "Platform/PowerPlant/PP_Types.h"

#include <type_traits>

class LStream;
class LPane;
class LAttachment;

typedef LPane* (*ClassCreatorFunc)(LStream* inStream);

class URegistrar {
public:
    static void RegisterClass(ClassIDT inClassID, ClassCreatorFunc inCreatorFunc);
    static void UnregisterClass(ClassIDT inClassID);
    static ClassCreatorFunc FindCreator(ClassIDT inClassID);
    // Throws LException(paramErr) for an unregistered ID.
    static LPane* CreateObject(ClassIDT inClassID, LStream* inStream);
    static void DisposeClassTable();
    // The framework's own classes (pane, view, window, dialog, controls).
    static void RegisterFrameworkClasses();
    // An attachment in a layout joins the object it is written in (the view
    // being built, LPane::GetDefaultView); it is no pane, so its creator
    // answers null. Throws paramErr when there is no such object.
    static LPane* AttachToDefaultView(LAttachment* inAttachment);
};

template <class T>
class TRegistrar {
public:
    static void Register() { URegistrar::RegisterClass(T::class_ID, CreateFromStream); }
    static void Register(ClassIDT inClassID) { URegistrar::RegisterClass(inClassID, CreateFromStream); }
    static LPane* CreateFromStream(LStream* inStream)
    {
        if constexpr (std::is_base_of_v<LAttachment, T>)
            return URegistrar::AttachToDefaultView(new T(inStream));
        else
            return new T(inStream);
    }
};

#define RegisterClass_(T) TRegistrar<T>::Register()
