#pragma once
// The batch output: a finished batch (a list of pictures with its layout
// record, names and workspace) in a window of its own, shown as one tiled
// picture or as a movie, and the one place the batch leaves the program
// from: printed, saved, copied, as HTML pages or in the notebook.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LCommander.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"

#include <memory>
#include <vector>

class SLayoutEditor;
class FWorkspace;
class GenericPreferences;
class LMultiPanelView;
class LPopupButton;
class LStdPopupMenu;
class Pic;
class PicList;
class SMoovCommander;
class SMovie;
class SPicListWindow;
class SPicture;
class VavArerEntry;

// The window's layout, and the pane of its movie panel.
constexpr ResIDT kPicListWindowLayout = 4315;
constexpr PaneIDT kPicListMoviePane = 4317;
// The custom arrangement's item of the columns pop-up.
constexpr SInt16 kPicListCustomColumns = 5;
// Commands of the window besides the standard ones.
constexpr CommandT cmd_PicListSaveState = 8002;
constexpr CommandT cmd_PicListSaveDefault = 'SvDf';

class SHtml;

class SPicListController : public LListener, public LCommander {
public:
    // A controller on the heap, listed as open until it goes.
    static SPicListController* New(GenericPreferences* preferences);
    ~SPicListController() override;
    SPicListController(const SPicListController&) = delete;
    SPicListController& operator=(const SPicListController&) = delete;

    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // Takes the list over and opens the window; nothing for a null list.
    // The editor, the record and the workspace may be null.
    virtual void MakeWindow(PicList* list, SLayoutEditor* editor, const SString& recordName, const LayoutInfoRec* info,
                            FWorkspace* workspace, const SString& group);
    // The window asking to go: the window and then the controller go.
    Boolean AllowSubRemoval(LCommander* inSub) override;
    // A re-opened notebook entry: titled, no notebook button, already saved.
    virtual void FromVavArer(const SString& title);
    virtual void FromBivCompMapDialog(const SString& title);
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    virtual void SwitchToPanel(SInt16 panel);
    // Each output sets fSaved only when it succeeded.
    virtual bool Print();
    virtual bool Copy();
    virtual bool Html();
    virtual void MakeTiledPic();
    virtual void RemakeTiledPic();
    virtual void MakeMovieController();
    virtual void MakeMovie();
    virtual bool SaveAs(bool launch);
    virtual bool SaveToVavArer();
    virtual SDimension16 BestWindowSize() const;
    virtual void SetNCols(SInt16 n);
    // The arrangement dialog; true when confirmed.
    virtual bool CustomLayoutOptions();
    virtual void SaveState(bool asDefault);
    virtual void SetState(const LayoutInfoRec* info);
    virtual Boolean CalcStandardBounds(Rect& outStdBounds) const;
    virtual void TryClosing();
    virtual void GetCustomValues(bool& tileAcross, bool& constantColumns, unsigned long& columns) const;
    virtual void SetCustomValues(bool tileAcross, bool constantColumns, unsigned long columns);
    virtual void SetViewType(bool movie);

    // The record as the text form of a dictionary, and back: a text that is
    // not such a dictionary gives the default record.
    static void ConvertInfoToString(const LayoutInfoRec* info, SString& out);
    static void ConvertStringToInfo(const SString& text, LayoutInfoRec* info);

    // Grid of count tiles: n columns with constant columns, else n rows;
    // n of 0 or less counts as 1.
    static void TileGrid(SInt32 count, SInt32 n, bool constantColumns, SInt16& rows, SInt16& cols);
    // The list drawn as one picture on the record's grid, without spacing;
    // capped tells that a side reached the coordinate limit (the rest is
    // clipped). Null for an empty list.
    static Pic* MakeTiledPicture(PicList& list, const LayoutInfoRec& info, bool& capped);

    // A tiled-picture entry of the notebook in a window again, on the panel
    // it was stored from; null when the entry holds no pictures.
    static SPicListController* OpenNotebookEntry(VavArerEntry& entry, FWorkspace* workspace);

    void Close() { delete this; }
    PicList* GetPicList() const { return fPicList; }
    const SString& GetName() const { return fRecordName; }
    const SString& GetGroup() const { return fGroupName; }
    const LayoutInfoRec& GetLayoutInfo() const { return fLayoutInfo; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    GenericPreferences* GetPreferences() const { return fPreferences; }
    SPicListWindow* GetWindow() const { return fWindow; }
    Pic* GetTiledPic() const { return fTiledPic; }
    SMovie* GetMovie() const { return fMovie; }
    bool IsSaved() const { return fSaved; }
    bool ShowsMovie() const;
    SInt16 GetNColValue() const { return fNColValue; }
    // The window went by itself: its panes are gone.
    void WindowGone(SPicListWindow* window);

    static const std::vector<SPicListController*>& OpenControllers();
    static void CloseAll();

protected:
    explicit SPicListController(GenericPreferences* preferences);
    virtual void MakeMultiPanelledWindow();
    void SetNColPopup(SInt16 value);
    // The tabs set, without a message, to the panel shown.
    void ShowPanelTab();
    // The largest item rectangle of the list, moved to 0,0.
    Rect LargestItemRect() const;
    // The window's bounds halved while wider than 1000 or higher than 750.
    void FitWindowToScreen();
    void ConfirmationSound() const;
    bool IsMoviePanel() const;

    // The controller's own copy: the batch job whose preferences it is given
    // is deleted once the window is open, and the window outlives it.
    std::unique_ptr<GenericPreferences> fOwnPreferences;
    GenericPreferences* fPreferences = nullptr;
    LayoutInfoRec fLayoutInfo{};
    SString fLayoutName;
    SString fRecordName;
    SString fGroupName;
    FWorkspace* fWorkspace = nullptr;
    SString fWorkspaceName;
    SLayoutEditor* fEditor = nullptr;
    PicList* fPicList = nullptr;
    Pic* fTiledPic = nullptr;
    SMovie* fMovie = nullptr;
    SDimension16 fPanelSize{0, 0};
    SPicListWindow* fWindow = nullptr;
    SPicture* fPicPane = nullptr;
    LMultiPanelView* fView = nullptr;
    SMoovCommander* fMovieController = nullptr;
    LStdPopupMenu* fNColPopup = nullptr;
    SInt16 fNColValue = 0;
    bool fSizeWarned = false;
    bool fSaved = false;
};
