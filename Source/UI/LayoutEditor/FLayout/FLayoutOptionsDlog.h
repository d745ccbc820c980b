#pragma once
// The iteration options dialog of a layout or a table: every Nth sample of a
// group, or the values of a keyword (with further keywords that a page's or
// row's samples must share), and the group whose samples are iterated. A
// layout's dialog also turns batch mode on or off.
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <vector>

class FLayoutEditor;
class FTableEditor;
class FWorkspace;
class LControl;
class LEditField;
class LPane;
class SPopupMenu;

// The discriminator keywords as one text: joined by "+", a "+" inside a
// keyword doubled; and split back (empty pieces dropped).
void JoinDiscriminator(const SStringArray& keywords, SString& text);
void SplitDiscriminator(const SString& text, SStringArray& keywords);

class FLayoutOptionsDlog : public StDialogHandler, public MenuValueProvider {
public:
    static constexpr ResIDT kTableOptionsLayout = 4210;
    static constexpr ResIDT kLayoutOptionsLayout = 4211;
    static constexpr SInt16 kIterationHelpPage = 35;

    // Runs the dialog for the table editor's selected table; on OK the
    // settings go to the editor.
    explicit FLayoutOptionsDlog(FTableEditor* editor);
    // Sets the dialog up without running it (run false), for a caller that
    // drives it.
    FLayoutOptionsDlog(FTableEditor* editor, bool run);
    // Runs the dialog for the layout editor's current layout, whose group is
    // groupName; on OK the iteration and batch mode go to the editor and the
    // chosen group to groupName (empty: the current group). Cancel leaves
    // groupName as it was.
    FLayoutOptionsDlog(FLayoutEditor* editor, SString& groupName);
    // Sets the dialog up without running it (run false).
    FLayoutOptionsDlog(FLayoutEditor* editor, SString& groupName, bool run);
    ~FLayoutOptionsDlog() override;

    virtual void SetUp(FLayoutEditor* editor);
    virtual void SetUp(FTableEditor* editor);
    virtual void EnDisableDlog();
    // Until OK (true) or Cancel (false).
    virtual bool DlogLoop();
    void LoadMenuItems(SMenuUtility* menu) override;
    // Stores the chosen settings; whether anything was stored.
    virtual bool DoIt();
    virtual void SetDiscCaption();
    // A choice of the discriminator pop-up: 2 clears the selection, 3 and
    // later toggle keyword (item - 3).
    void ChooseDiscriminatorItem(SInt32 item);
    // Every selected keyword, also one the workspace no longer offers, in
    // list order, joined.
    void SelectedDiscriminator(SString& text) const;
    // The group the dialog ends with (empty: the current group).
    const SString& GetGroupName() const { return fGroupName; }

private:
    template <class T>
    T* FindDialogPane(PaneIDT id, const char* member);
    // Finds the panes and fills the dialog from the values read from the editor.
    void SetUpCommon();

    FLayoutEditor* fLayoutEditor = nullptr;
    SString* fGroupResult = nullptr;
    LControl* fBatch = nullptr;
    FTableEditor* fTableEditor = nullptr;
    FWorkspace* fWorkspace = nullptr;
    SString fIterationAttribute;
    SString fGroupName;
    SString fDiscriminatorText;
    SStringArray fKeywords;
    SInt32 fKeywordCount = 0;
    std::vector<UInt8> fSelected;

    SPopupMenu* fIterationVariable = nullptr;
    SPopupMenu* fDiscriminator = nullptr;
    LPane* fCurDisc = nullptr;
    SPopupMenu* fGroupPopup = nullptr;
    LEditField* fNumber = nullptr;
    LPane* fNumberIteration = nullptr;
    LPane* fKeywordIteration = nullptr;
    LControl* fButtonNumb = nullptr;
    LControl* fButtonKey = nullptr;
};
