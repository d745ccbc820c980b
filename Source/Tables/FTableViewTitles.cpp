/*
 * The title strip of a table, built on LView. It sets its class ID after the base constructor has
 * run, and its drawing, click and activation handlers do nothing of their own.
 */
#include "Source/Tables/FTableViewTitles.h"

void DrawBevelRect(const Rect&, SInt16, const RGBColor&, bool) {}
FTableViewTitles::FTableViewTitles(LStream* inStream) : LView(inStream) { mClassID = class_ID; }
FTableViewTitles::FTableViewTitles(const SPaneInfo& p, const SViewInfo& v) : LView(p, v) { mClassID = class_ID; }
void FTableViewTitles::SetImageSize() {}
// Returns a copy of the full text whatever width is given, so a caller with limited room has to
// clip it.
SString FTableViewTitles::SmartAbbreviate(const SString& text, SInt32) const { return text; }
void FTableViewTitles::BreakLabel(const SString&, FTableTitleLines&) {}
SInt32 FTableViewTitles::GetLongestColumnHead(SInt32) { return 8; }
void FTableViewTitles::ResizeColumn(SInt32) {}
void FTableViewTitles::ClickInColumnHead(SInt32, bool, UInt32) {}
SInt32 FTableViewTitles::DragGraySplitBar(SInt32, Point, SInt32) { return 0; }
void FTableViewTitles::DrawFirstColumn(const Rect&) {}
void FTableViewTitles::FinishCreateSelf() {}
void FTableViewTitles::ActivateSelf() {}
void FTableViewTitles::DeactivateSelf() {}
void FTableViewTitles::DrawSelf() {}
void FTableViewTitles::ClickSelf(const SMouseDownEvent&) {}
void FTableViewTitles::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) {}
// Null means that there is no table to work on, so test the result before using it.
FTableView* FTableViewTitles::FindTable() { return nullptr; }
