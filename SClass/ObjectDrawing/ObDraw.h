#pragma once
// ObDraw: the abstract base of every retained-mode drawing object (shapes,
// gate outlines, text boxes, groups, pictures, grids, layout items). An
// object knows its bounds in unmagnified view coordinates, its colours and
// line style, its name and axis names, its state flags, the view that shows
// it and the container that holds it. It draws through the recording layer
// sPicGraph, scaled by its view's position magnification.
//
// Flags taken by the design as a byte are bool here; the design's long is
// SInt32, unsigned long UInt32, short SInt16.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/ObjectDrawing/ObDrawContainer.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SString.h"

class GenericPreferences;
class LWindow;
class MultiTaskProcessor;
class ObDrawView;
class ObPolygon;
class PicList;
class SCaptionValueDisplayer;
class SHandleStream;
class SHtml;
class SLayoutStream;
class SXMLElement;
struct SXMLReadContext;
struct SMouseDownEvent;
struct OpaqueRgnHandle;
typedef OpaqueRgnHandle* RgnHandle;

// Width and height of the pen, arrow (0 or 1 none, 2 forward, 3 backward,
// 4 both ends) and dash pattern (0 solid; 1, 3, 7, 15 dash lengths).
struct LineStyleT {
    UInt8 width;
    UInt8 height;
    UInt8 arrow;
    UInt8 pattern;
};
static_assert(sizeof(LineStyleT) == 4);

// Arrow values (1 also means none).
enum : UInt8 { kArrowNone = 0, kArrowForward = 2, kArrowBackward = 3, kArrowBoth = 4 };

void SetLineAttributes(LineStyleT& style, UInt8 width, UInt8 height, UInt8 arrow, UInt8 pattern);
void GetLineAttributes(const LineStyleT& style, UInt8& width, UInt8& height, UInt8& arrow,
                       UInt8& pattern);

// Flag bits of the object's 32-bit flags word.
enum : UInt32 {
    kObFlagValidated = 0x00010000,
    kObFlagNegated = 0x00020000,
    kObFlagTinted = 0x00040000,
    kObFlagEditable = 0x00100000,
    kObFlagSelected = 0x01000000,
    kObFlagLocked = 0x02000000
};

// Attributes by which selected objects are changed or compared together.
enum ObAttribute : SInt32 {
    kObAttrLineWidth = 1,
    kObAttrLineColor = 2,
    kObAttrLinePattern = 3,
    kObAttrArrow = 4,
    kObAttrFillColor = 5,
    kObAttrArrowSize = 6,
    kObAttrArrowSpread = 7
    // 8 to 14 text, 15 to 23 grid
};

// Cursor resources: over a handle, over the body of a selected object.
enum : SInt16 { kObCursorHandle = 1201, kObCursorBody = 1204 };
// The information dialog's layout.
enum : SInt32 { kObInfoDialogID = 4304 };

// Dragged drawing objects travel in the toolkit's 40-byte record; the
// dragged object is named by a token in its node word, never by its address:
// a drawing object's token is its GetDragToken(), resolved with
// ObDraw::FindByDragToken.

// The tint factor of selected or negated gates.
extern const float gTinting;   // 0.7

// Objects that follow a preference source (none: the application's).
class PrefsAdherent {
public:
    explicit PrefsAdherent(GenericPreferences* source = nullptr);
    PrefsAdherent(const PrefsAdherent& other);
    PrefsAdherent& operator=(const PrefsAdherent& other);
    virtual ~PrefsAdherent();
    virtual GenericPreferences* GetPrefsSource() const;
    virtual void SetPrefsSource(GenericPreferences* source) { fPrefsSource = source; }
    // The set is being destroyed: every object following it stops.
    static void PrefSourceDeleting(GenericPreferences* source);

protected:
    GenericPreferences* fPrefsSource = nullptr;
};

class ObDraw : public ObDrawContainer, public SDelayPurgeObject, public PrefsAdherent {
public:
    explicit ObDraw(UInt32 type);
    ObDraw(ObDrawView* view, UInt32 type);
    // Copies flags, name, bounds, line style, axis names and colours; gate
    // bit 0; no view, container, object ID or stream identifier.
    ObDraw(const ObDraw& other);
    // Reads the common part of the binary form; raises on a short record.
    explicit ObDraw(SHandleStream& stream);
    ObDraw& operator=(const ObDraw&) = delete;
    // Tells the container first.
    ~ObDraw() override;

    // ---- storage -------------------------------------------------------------------
    // The common attributes ("name", "bounds", flags, colours, line, axes).
    virtual void StreamSelfToXML(SXMLElement* element);
    virtual void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context);

    // ---- drawing -------------------------------------------------------------------
    // color: draw in it instead of the own colours (null: none); offsets are
    // added to the drawing.
    virtual void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) = 0;
    virtual void Frame(SInt16 dh, SInt16 dv, bool flag);
    virtual void DrawPlaceholder(SString* line1, SString* line2);
    virtual void DrawHandles();
    virtual void DrawHandle(Rect& square);
    virtual void DrawVertexInfo(RGBColor& /*color*/) {}
    virtual void Refresh();
    virtual void CopyAdditionalInformationToScrap() {}
    void PurgeUnlocked() override {}

    // ---- hits and handles (model coordinates) ------------------------------------
    virtual bool Hit(Point p);
    // 1 near a handle (or, for the base, anywhere in the bounds), 5 on the
    // body, 0 elsewhere.
    virtual SInt16 PtInDrawObjectHandle(Point p);
    // -1 outside, 1, 3, 7, 9 corners, 5 the body.
    virtual SInt16 PointToHandleIndex(Point p);
    // Handle i's point, magnified.
    virtual Point IndexToHandle(SInt16 index);
    virtual void AdjustCursorSelf(Point p);
    virtual SInt16 GetDesiredCursor(Point p, bool flag);
    virtual bool ClickSelf(const SMouseDownEvent& event, bool flag);
    virtual void Grow(SInt16 /*handle*/) {}
    virtual void MoveDependents(SInt16 /*dh*/, SInt16 /*dv*/) {}
    virtual void SelectDependents() {}
    virtual void DeleteDependents() {}
    // Takes the object out of the stream's item list (not deleted).
    virtual void RemoveWithDependentsFromStream(SLayoutStream& stream);
    // The layout stream, defined above this library, hands over how an
    // object leaves its list; set by every layout stream it makes.
    using LayoutStreamRemover = void (*)(SLayoutStream&, ObDraw*);
    static void SetLayoutStreamRemover(LayoutStreamRemover remover);
    // Offsets the bounds, then moves the members.
    void Move(SInt16 dh, SInt16 dv) override;
    // Exchanges the axis names.
    virtual void Transpose();
    // Transposes when the graph's axes are this object's swapped.
    virtual void Orient(SString& xName, SString& yName);
    virtual void AdjustForGrid() {}
    // A new region (caller owns) of the object's frame; null when none.
    virtual RgnHandle MakeRegion(bool flag1, bool flag2);
    virtual void Track(Point p, ObDrawView* view, SCaptionValueDisplayer* displayer,
                       TSArray<ObPolygon*>* polygons);
    virtual SInt32 DoInfoDlog(SInt32 dialogID);
    virtual SInt32 DoDoubleClick(Point p);
    virtual bool GetPrinting();

    // ---- flags ---------------------------------------------------------------------
    virtual void SetLock(bool on) { SetFlag(kObFlagLocked, on); }
    virtual bool GetLock() const { return (fFlags & kObFlagLocked) != 0; }
    virtual void SetEditable(bool on) { SetFlag(kObFlagEditable, on); }
    virtual bool IsEditable() const { return (fFlags & kObFlagEditable) != 0; }
    virtual void SetTinting(bool on) { SetFlag(kObFlagTinted, on); }
    virtual bool GetTinting() const { return (fFlags & kObFlagTinted) != 0; }
    virtual void SetNegation(bool on) { SetFlag(kObFlagNegated, on); }
    virtual bool GetNegation() const { return (fFlags & kObFlagNegated) != 0; }
    virtual void SetValidated(bool on) { SetFlag(kObFlagValidated, on); }
    virtual bool GetValidated() const { return (fFlags & kObFlagValidated) != 0; }
    virtual void Select(bool on) { SetFlag(kObFlagSelected, on); }
    virtual bool GetSelect() const { return (fFlags & kObFlagSelected) != 0; }
    virtual void Unselect() { Select(false); }
    // Sets every field to its initial value (colours through the setters).
    virtual void Init(UInt32 type);

    // ---- information dialog, text, drops -----------------------------------------
    virtual void EnableInfoPanes(LWindow* /*window*/) {}
    virtual void ReadFontSpecs(LWindow* window, TextTraitsRecord& traits);
    virtual void SetFontSpecs(LWindow* window, TextTraitsRecord traits);
    virtual void SetCaptionsFontSpecs(LWindow* window, TextTraitsRecord traits);
    virtual void ProcessDrop(DragInfoRec& /*record*/, SInt32 /*index*/) {}
    // Selects the object when the rectangle encloses it; returns that test.
    virtual bool SelectRect(Rect r);
    virtual void PrepareForDrag() {}
    // whole: the object lies entirely inside r; else they overlap.
    virtual bool IntersectsRect(Rect r, bool whole);

    // ---- fields --------------------------------------------------------------------
    virtual UInt32 GetType() const { return fType; }
    virtual void SetAttributes(SInt32 flags) { fFlags = static_cast<UInt32>(flags); }
    virtual SInt32 GetAttributes() const { return static_cast<SInt32>(fFlags); }
    virtual void SetType(SInt32 type) { fType = static_cast<UInt32>(type); }
    virtual void SetName(const SString& name);
    virtual void GetName(SString& out) const;
    virtual TextTraitsRecord GetTextTraits();
    virtual void SetTextTraits(TextTraitsRecord /*traits*/) {}
    virtual Rect GetBounds() const { return fBounds; }
    virtual Rect GetDrawBounds() const { return GetBounds(); }
    virtual Rect GetDrawBoundsWithDependents() const { return GetDrawBounds(); }
    virtual Rect GetAlignmentBounds(bool /*option*/) const { return GetBounds(); }
    // Stores the bounds; the view adjusts its image size.
    virtual void SetBounds(Rect r);
    // Maps the bounds from the draw bounds onto r.
    virtual void SetDrawBounds(Rect r);
    virtual void SetBoundsFromDragResize(Rect r, bool drawBounds);
    virtual void SetFillColor();   // white
    virtual void SetFillColor(RGBColor color) { fFillColor = color; }
    virtual RGBColor GetFillColor() const { return fFillColor; }
    virtual void SetLineColor();   // black
    virtual void SetLineColor(RGBColor color) { fLineColor = color; }
    virtual RGBColor GetLineColor() const { return fLineColor; }
    virtual void SetLineStyle();   // 1, 1, no arrow, solid
    virtual void SetLineStyle(LineStyleT style) { fLineStyle = style; }
    virtual LineStyleT GetLineStyle() const { return fLineStyle; }
    virtual UInt8 LineWidth() const { return fLineStyle.width; }
    virtual UInt8 LineHeight() const { return fLineStyle.height; }
    virtual UInt8 LineArrow() const { return fLineStyle.arrow; }
    virtual UInt8 LinePattern() const { return fLineStyle.pattern; }
    virtual void SetLineWidth(UInt8 width) { fLineStyle.width = width; }
    virtual void SetLineHeight(UInt8 height) { fLineStyle.height = height; }
    virtual void SetLineWeight(UInt8 weight);
    virtual void SetMaskBit(SInt16 bit) { fMaskBit = bit; }
    virtual SInt16 GetMaskBit() const { return fMaskBit; }
    virtual bool SizeToTableCell() { return false; }
    virtual void SetXAxisName(const SString& name);
    virtual void SetYAxisName(const SString& name);
    virtual void GetXAxisName(SString& out) const;
    virtual void GetYAxisName(SString& out) const;
    virtual void GetMarkup(SHtml* /*html*/) {}
    virtual bool HasMarkup() { return false; }
    virtual Point GetClickPt() const { return fClickPt; }
    virtual void SetClickPt(Point p) { fClickPt = p; }
    virtual void SetClickPt(SInt16 h, SInt16 v);
    virtual ObDrawView* GetDrawView() const { return fView; }
    virtual void SetDrawView(ObDrawView* view) { fView = view; }
    virtual void StartEditing() {}
    virtual void StopEditing() {}
    // A new picture list (caller owns) of the object drawn in black.
    virtual PicList* MakePicture(Rect& frame, MultiTaskProcessor* holder, bool flag);
    // Objects without vertices report it and change nothing.
    virtual void SetVertices(Point* points, SInt32 n);
    // The common part of the binary form; logs a milestone when given a log.
    virtual void PutSelf(SHandleStream* stream, Handle milestones);
    // Undo snapshot: a 12-byte handle, a 32-bit 0 then the bounds.
    virtual Handle GetVertexInfo();
    virtual void SetVertexInfo(Handle info);
    virtual void SetClipping(Rect r, bool on);
    virtual bool HandleKeyPress(const EventRecord& /*event*/) { return false; }
    virtual bool ObeyCommand(SInt32 /*command*/, void* /*param*/) { return false; }
    virtual bool FindCommandStatus(SInt32 command, bool& enabled, bool& usesMark, UInt16& mark,
                                   UInt8* name);
    // Writes the object's value; 1, or with compare 1 equal / 2 different;
    // 0 for an attribute the object does not have.
    virtual SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare);
    // True when the object knew the attribute.
    virtual bool SetAttribute(ObAttribute attribute, void* value);
    // Own source, else the application's, else the view's.
    GenericPreferences* GetPrefsSource() const override;

    // ---- non-virtual ---------------------------------------------------------------
    // DrawSelf under the purge lock.
    void Draw(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv);
    // DrawSelf with the selected bit off; the bit is put back as it was.
    void DrawUnselected(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv);
    // Tint of a selected or negated object over the background: towards
    // white on light backgrounds (mode 39), darker otherwise (mode 37).
    void ComputeTintParameters(SInt16& mode, RGBColor& color, RGBColor background);
    Rect GetClipRect() const { return fClipRect; }
    bool GetClipping() const { return fClipping; }
    // A number naming this object while it lives (never 0, never reused).
    UInt32 GetDragToken() const { return fDragToken; }
    // The living object with the token; null once it has died.
    static ObDraw* FindByDragToken(UInt32 token);

protected:
    void SetFlag(UInt32 mask, bool on) { fFlags = on ? (fFlags | mask) : (fFlags & ~mask); }
    // The view's position magnification; 1 without a view.
    float PosMagnification() const;
    // The bounds scaled by the magnification.
    Rect ScaledBounds() const;

    SInt16 fMaskBit = 0;
    UInt32 fType = 0;
    SStringSt fName;
    Rect fBounds{};
    UInt32 fFlags = 0;
    RGBColor fFillColor{};
    Point fClickPt{};
    RGBColor fLineColor{};
    LineStyleT fLineStyle{1, 1, 0, 0};
    SStringSt fXAxisName;
    SStringSt fYAxisName;
    ObDrawView* fView = nullptr;
    Rect fClipRect{};
    bool fClipping = false;

private:
    void RegisterDragToken();
    UInt32 fDragToken = 0;
};

// Gives an object a clip rectangle for a scope.
class StObjectClip {
public:
    StObjectClip(ObDraw* object, Rect& r);
    StObjectClip(ObDraw* object, Rect& r, bool apply);
    ~StObjectClip();
    StObjectClip(const StObjectClip&) = delete;
    StObjectClip& operator=(const StObjectClip&) = delete;

private:
    ObDraw* fObject;
    Rect fSavedRect;
    bool fSavedClipping;
    bool fApplied;
};

// Each coordinate multiplied by the factor, truncated toward zero.
void ScaleRect(Rect r, float factor, Rect& out);
// Shows a drag's hilite inside bounds multiplied by the magnification.
void ShowScaledDragHilite(DragReference drag, Rect bounds, float magnification);
