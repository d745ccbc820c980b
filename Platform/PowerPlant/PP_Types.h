#pragma once
// The framework's small shared types: pane info records, 32-bit image
// points and sizes, tri-states and the attachment messages.
#include "Platform/Toolbox/MacTypes.h"

class LView;

constexpr PaneIDT PaneIDT_Undefined = -1;
constexpr PaneIDT PaneIDT_Unspecified = -2;
constexpr ClassIDT ClassIDT_Undefined = -1;
constexpr CommandT cmd_Nothing = 0;
// The framework's command numbers.
constexpr CommandT cmd_About = 1;
constexpr CommandT cmd_New = 2;
constexpr CommandT cmd_Open = 3;
constexpr CommandT cmd_Close = 4;
constexpr CommandT cmd_Save = 5;
constexpr CommandT cmd_SaveAs = 6;
constexpr CommandT cmd_Revert = 7;
constexpr CommandT cmd_PageSetup = 8;
constexpr CommandT cmd_Print = 9;
constexpr CommandT cmd_Quit = 10;
constexpr CommandT cmd_Undo = 11;
constexpr CommandT cmd_Cut = 12;
constexpr CommandT cmd_Copy = 13;
constexpr CommandT cmd_Paste = 14;
constexpr CommandT cmd_Clear = 15;
constexpr CommandT cmd_SelectAll = 16;
constexpr CommandT cmd_Preferences = 27;
constexpr ResIDT resID_Undefined = -1;

// Tri-states of visibility, enabling and activation: latent means "on as
// soon as the superview is".
enum ETriState : UInt8 { triState_Off = 0, triState_Latent = 1, triState_On = 2 };

struct SPoint32 {
    SInt32 h;
    SInt32 v;
};

struct SDimension16 {
    SInt16 width;
    SInt16 height;
};

struct SDimension32 {
    SInt32 width;
    SInt32 height;
};

struct SBooleanRect {
    Boolean left;
    Boolean top;
    Boolean right;
    Boolean bottom;
};

struct SPaneInfo {
    PaneIDT paneID = 0;
    SInt16 width = 0;
    SInt16 height = 0;
    Boolean visible = true;
    Boolean enabled = true;
    SBooleanRect bindings = {false, false, false, false};
    SInt32 left = 0;   // in the superview's image coordinates
    SInt32 top = 0;
    SInt32 userCon = 0;
    LView* superView = nullptr;
};

struct SViewInfo {
    SDimension32 imageSize = {0, 0};
    SPoint32 scrollPos = {0, 0};
    SPoint32 scrollUnit = {1, 1};
    SInt16 reconcileOverhang = 0;
};

struct SMouseDownEvent {
    EventRecord macEvent;
    Point wherePort;
    Point whereLocal;
    UInt32 whenLast;
    Point whereLast;
    Boolean delaySelect;
};

// Messages sent to attachments.
enum : MessageT {
    msg_AnyMessage = -1,
    msg_Event = 810,
    msg_DrawOrPrint = 811,
    msg_Click = 812,
    msg_AdjustCursor = 813,
    msg_KeyPress = 814,
    msg_CommandStatus = 815,
    msg_PostAction = 816,
    msg_FinishCreate = 817,
};

// What msg_CommandStatus carries to an attachment.
struct SCommandStatus {
    CommandT command;
    Boolean* enabled;
    Boolean* usesMark;
    UInt16* mark;
    unsigned char* name;  // Str255
};

// Control parts.
typedef SInt16 ControlPartCode;
constexpr ControlPartCode kControlNoPart = 0;
constexpr ControlPartCode kControlButtonPart = 10;
constexpr ControlPartCode kControlCheckBoxPart = 11;
constexpr ControlPartCode kControlRadioButtonPart = 12;

constexpr UInt16 noMark = 0;
constexpr UInt16 checkMark = 0x12;
