#pragma once
// The texts of the program's contextual pop-up menus, shared by every menu
// that offers the same choice; entry 0 is empty. Menus join a "Show" or
// "Hide" entry, a space and a noun into one item ("Show Outliers").

inline constexpr int kQyntelContextualMenuItemCount = 40;

inline constexpr const char* kQyntelContextualMenuItems[kQyntelContextualMenuItemCount] = {
    "",
    "Show",
    "Hide",
    "Axis Ticks",
    "Axis Numbers",
    "Change Label...",
    "Axis Label",
    "All Axis Annotations",
    "Smooth",
    "Smoothing Off",
    "Big Dots",
    "Small Dots",
    "Gates",
    "Grid",
    "Outliers",
    "PolyVariate Plot...",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "Create N by N Plots...",
    "",
    "Copy Graph to Layout Editor",
    "Copy All Graphs to Layout Editor",
    "",
    "Create PolyChromatic NxN Plots...",
};

// Entries by meaning.
enum : int {
    kContextItemShow = 1,
    kContextItemHide = 2,
    kContextItemSmooth = 8,
    kContextItemSmoothingOff = 9,
    kContextItemBigDots = 10,
    kContextItemSmallDots = 11,
    kContextItemOutliers = 14,
    kContextItemPolyVariatePlot = 15,
    kContextItemCopyGraphToLayout = 36,
    kContextItemCopyAllGraphsToLayout = 37,
};
