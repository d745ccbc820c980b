#pragma once
// The application's answers to what the class library asks through its
// services: the failed-check reporter, the message tables, the task
// manager's cancelled state, the preferences and the gates behind polygon
// objects. The program installs them first thing at start-up; so do tests.

void InstallClassLibraryServices();
