#pragma once
// The class IDs that the program's layouts use, each tied to the class that
// is built for it. Called once before any window is made; a later
// registration of an ID wins over an earlier one.
void RegisterClasses();
