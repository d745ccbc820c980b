/*
 * Builds the item variant of a statistic table on FLEStatTable, whose constructors create the row
 * and column lists and whose destructor releases them. XML and binary streaming go straight to
 * that base, so both kinds share one stored form.
 */
#include "Source/LayoutEditor/StatTables/FLEItemStatTable.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"

FLEItemStatTable::FLEItemStatTable(GenericPreferences* prefs, ObDrawView* view, Point)
    : FLEStatTable(prefs, view)
{
    // Must follow the base constructor, which has already stamped the object with
    // kObStatTableType.
    SetType(kObItemStatTableType);
}

FLEItemStatTable::FLEItemStatTable(GenericPreferences* prefs, SHandleStream& stream, ObDrawView* view)
    : FLEStatTable(prefs, stream, view)
{
    // Replaces whatever type the base left after reading the stream, so loaded and new tables
    // carry the same code.
    SetType(kObItemStatTableType);
}

FLEItemStatTable::~FLEItemStatTable() = default;
void FLEItemStatTable::Recreate() {}
void FLEItemStatTable::InitItemTable() {}
void FLEItemStatTable::Move(SInt16 dh, SInt16 dv) { ObDraw::Move(dh, dv); }
void FLEItemStatTable::AddUnselectedDependentsToList(LArray*) {}
void FLEItemStatTable::AssignDependentsFrom(LArray*) {}
ObDraw* FLEItemStatTable::GetDependentsController() { return nullptr; }
void FLEItemStatTable::StreamSelfToXML(SXMLElement* element) { FLEStatTable::StreamSelfToXML(element); }
void FLEItemStatTable::StreamSelfFromXML(SXMLElement* element) { FLEStatTable::StreamSelfFromXML(element); }
void FLEItemStatTable::StartEditing() {}
void FLEItemStatTable::PutSelf(SHandleStream* stream, Handle milestones) { FLEStatTable::PutSelf(stream, milestones); }
SInt32 FLEItemStatTable::OwnerStreamIdentifier() { return fParentStreamID; }
