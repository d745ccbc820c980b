#pragma once
// The real tools behind a graph window's commands (UGraphWindowTools.h),
// installed by InstallClassLibraryServices.

void InstallGraphWindowTools();
