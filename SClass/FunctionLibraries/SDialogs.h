#pragma once
// Notices to the person, by number from the message tables (138 the
// notifications, 137 the confirmations, any other number a string list) or
// as a given text. A text may start with "*" (the person may ask not to see
// it again), hold "*STR*" (replaced by the caller's text) and end with
// "*URL*" and a help page. The dialog itself is the notification service's.
#include "Platform/Toolbox/MacTypes.h"

class SString;

constexpr SInt16 kQyntelNotifyStringsTable = 138;
constexpr SInt16 kQyntelConfirmStringsTable = 137;
constexpr UInt32 kDialogConfirmMessage = 'Conf';

extern const char kUsePreviousAnswerCharacter[];  // "*"
extern const char kHelpURLSeparator[];            // "*URL*"
extern const char kStringSubstituteMarker[];      // "*STR*"

// Message n of the notification table with text in place of "*STR*".
UInt32 Notify(SInt16 n, const char* text);
// The same from an explicit table (0 means the notification table).
UInt32 Notify(SInt16 table, SInt16 index, const char* text);
// The given text, markers included.
UInt32 Notify(const char* text);

// The text of entry index of a table as the dialogs fetch it, with the
// internal-error line appended when it is shorter than 2 characters.
void GetDialogText(SInt16 table, SInt16 index, SString& out);

// Forgets every remembered answer (the application does so when it quits
// unless answers are to persist).
void ClearRememberedDialogAnswers();
