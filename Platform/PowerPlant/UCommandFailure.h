#pragma once
// What the person hears when a command or the work of an event ends with an
// exception nobody reported: a notice naming the command (a menu item's text,
// as stored; empty for the work of an event) and the reason in words.
// Failures already told and cancels pass silently. Defined with the main
// loop (LApplication.cpp).
#include <string>

class LException;

// True when a notice was shown.
bool ReportCommandFailure(const LException& inError, const std::string& inCommand);
