#pragma once
// The program's dialogs, windows, layout classes and task manager, installed
// in the order the program needs them once the window system's services
// are in (its main, and the end-to-end tests that run it as it runs).
void InstallProgramServices();
