/*
 * Tests menus from the bare item list up to the controls that show them. The first group drives
 * the menu utility alone: finding, literal text, sorting, marks and the link to a provider that
 * fills menus on demand. The second group puts popups, a popup button, a dot button, a check box
 * and font panes into a window and clicks them. Menu tracking is replaced by a double that hands
 * out queued answers, and a listener records what the controls broadcast. The tracker double, the
 * failed-check reports and the installed popup service are shared state, so they are reset or
 * restored around their use.
 */
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UPopupMenuService.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/MenuRelated/SCheckBox.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupButton.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "SClass/Utilities/SClassUtils.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const unsigned char kPopupNoTitle[] = {0};

std::string PopupText(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

// Reads the items back in menu order. Item numbers start at 1, so the loop runs up to and
// including GetCount().
std::vector<std::string> PopupItems(SMenuUtility& menu)
{
    std::vector<std::string> items;
    SString text;
    for (SInt32 i = 1; i <= menu.GetCount(); ++i) {
        menu.GetMenuItem(static_cast<short>(i), text);
        items.emplace_back(text.Data(), static_cast<size_t>(text.Length()));
    }
    return items;
}

// Appends literally (the true argument), so characters such as "(" or ";" in a test item stay part
// of its text instead of acting as menu commands.
void FillPopup(SMenuUtility& menu, const std::vector<std::string>& items)
{
    for (const std::string& item : items) menu.AppendMenu(SString(item.c_str()), true);
}

// Records each message with the value behind ioParam, which is read as an SInt32, so it suits only
// controls that send their value that way. A null parameter is logged as -999 to keep it apart
// from the values the tests expect.
struct PopupMessageLog : LListener {
    std::vector<std::pair<MessageT, SInt32>> heard;
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        heard.emplace_back(inMessage, ioParam != nullptr ? *static_cast<SInt32*>(ioParam) : -999);
    }
};

// A provider that fills its menus with fixed items and logs what it was asked.
class FixedItemsProvider : public MenuValueProvider {
public:
    explicit FixedItemsProvider(std::vector<std::string> items) : fItems(std::move(items)) {}
    // Empties the menu before filling it, so loading twice does not double the items. It also
    // notes whether the owning control was broadcasting during the load; a menu without a control
    // counts as broadcasting.
    void LoadMenuItems(SMenuUtility* inMenu) override
    {
        log.push_back("load");
        broadcastingWhileLoading = inMenu->GetControl() == nullptr || inMenu->GetControl()->IsBroadcasting();
        inMenu->RemoveAllItemsAfter(0);
        FillPopup(*inMenu, fItems);
    }
    void ResetMenu(SMenuUtility*) override { log.push_back("reset"); }
    std::vector<std::string> log;
    // Starts as true so that a test expecting false also fails when LoadMenuItems was never
    // called.
    bool broadcastingWhileLoading = true;

private:
    std::vector<std::string> fItems;
};

}  // namespace

// ---- the menu utility ---------------------------------------------------------------------------

TEST(SMenuUtilityTest, FindIgnoresCaseButStartingWithDoesNot)
{
    // Find compares whole texts and ignores case, while FindItemStartingWith matches a prefix with
    // exact case; both return the first hit or 0. So "Beta" finds item 2 ("beta") but starts item
    // 3, and "Gamma" finds item 5 but is already a prefix of item 4, "Gamma ray". An empty text is
    // a prefix of item 1 yet equals no item.
    SMenuUtility menu;
    FillPopup(menu, {"Alpha", "beta", "Beta", "Gamma ray", "Gamma"});
    struct Case {
        const char* text;
        SInt32 find;
        SInt32 startingWith;
    } cases[] = {
        {"alpha", 1, 0}, {"BETA", 2, 0}, {"Beta", 2, 3}, {"Gamma", 5, 4},
        {"Gam", 0, 4},   {"", 0, 1},     {"delta", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu.Find(SString(c.text)), c.find) << c.text;
        EXPECT_EQ(menu.FindItemStartingWith(SString(c.text)), c.startingWith) << c.text;
    }
    SMenuUtility empty;
    EXPECT_EQ(empty.Find(SString("x")), 0);
    EXPECT_EQ(empty.FindItemStartingWith(SString("x")), 0);
}

TEST(SMenuUtilityTest, LiteralTextsKeepTheirMetacharacters)
{
    // The same text is tried literally and with metacharacters active. "(Disabled" stays whole and
    // enabled when literal, but otherwise loses its parenthesis and is disabled. "A;B" must remain
    // one item, which the count of 1 checks.
    struct Case {
        const char* text;
        bool literal;
        const char* shown;
        bool separator;
        bool enabled;
    } cases[] = {
        // A hyphen is a divider line however it was given, never a "-" row.
        {"-", true, "-", true, false},
        {"(Disabled", true, "(Disabled", false, true},
        {"A;B", true, "A;B", false, true},
        {"Size/5", true, "Size/5", false, true},
        {"Fish & Chips", true, "Fish & Chips", false, true},
        {"-", false, "-", true, false},
        {"(Disabled", false, "Disabled", false, false},
    };
    for (const Case& c : cases) {
        SMenuUtility menu;
        menu.AppendMenu(SString(c.text), c.literal);
        ASSERT_EQ(menu.GetCount(), 1) << c.text;
        EXPECT_EQ(PopupItems(menu)[0], c.shown) << c.text;
        MenuItemAttributes attributes = 0;
        GetMenuItemAttributes(menu.GetMenu(), 1, &attributes);
        EXPECT_EQ((attributes & kMenuItemAttrSeparator) != 0, c.separator) << c.text;
        EXPECT_EQ(menu.IsItemEnabled(1), c.enabled) << c.text;
    }
    // Inserting literally after an out-of-range item clamps to the ends.
    SMenuUtility menu;
    // Position -3 acts like 0 and puts the new item first; 40 lies past the end and puts it last.
    // With "b" in the menu the result is "-", "b", "z;".
    FillPopup(menu, {"b"});
    menu.InsertMenuItem(SString("-"), -3, true);
    menu.InsertMenuItem(SString("z;"), 40, true);
    EXPECT_EQ(PopupItems(menu), (std::vector<std::string>{"-", "b", "z;"}));
}

TEST(SMenuUtilityTest, MenuTextsShowEscapedAndComeBackAsMacRoman)
{
    // Every case is run both ways, so the two conversions must be exact inverses. An ampersand is
    // doubled for display, hence "&&" becomes four of them, and one Mac Roman byte such as 0xD0
    // becomes the three UTF-8 bytes E2 80 93.
    struct Case {
        std::string macRoman;
        std::string shown;
    } cases[] = {
        {"Fish & Chips", "Fish && Chips"},
        {"&&", "&&&&"},
        {"\xD0 (Subtraction)", "\xE2\x80\x93 (Subtraction)"},
        {"\xB2 \xB3 \xAD", "\xE2\x89\xA4 \xE2\x89\xA5 \xE2\x89\xA0"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuItemTextToDisplay(c.macRoman), c.shown) << c.macRoman;
        EXPECT_EQ(MenuItemTextFromDisplay(c.shown), c.macRoman) << c.macRoman;
    }
}

TEST(SMenuUtilityTest, SortsAsNumbersWhenEveryItemIsOneAndKeepsTheChoice)
{
    // Numeric order applies only if all items are numbers: 9, 10, 100. One "x" among them switches
    // the whole menu to text order, where "10" comes before "9". The choice follows its text, not
    // its position: "10" is item 1 before the first sort and item 2 after it.
    struct Case {
        std::vector<std::string> items;
        bool ascending;
        const char* chosen;
        std::vector<std::string> sorted;
    } cases[] = {
        {{"10", "9", "100"}, true, "10", {"9", "10", "100"}},
        {{"10", "9", "100"}, false, "9", {"100", "10", "9"}},
        {{"b", "A", "c"}, true, "c", {"A", "b", "c"}},
        {{"b", "A", "c"}, false, "A", {"c", "b", "A"}},
        {{"10", "9", "x"}, true, "x", {"10", "9", "x"}},
    };
    for (const Case& c : cases) {
        SMenuUtility menu;
        FillPopup(menu, c.items);
        menu.SetStringValue(SString(c.chosen));
        menu.Sort(c.ascending);
        EXPECT_EQ(PopupItems(menu), c.sorted) << c.chosen;
        SString value;
        menu.GetStringValue(value);
        EXPECT_EQ(PopupText(value), c.chosen);
    }
}

TEST(SMenuUtilityTest, AbsentTextSelectsTheFirstItemAndMarksFollowFind)
{
    SMenuUtility menu;
    FillPopup(menu, {"One", "Two", "Three"});
    menu.SetStringValue(SString("three"));
    EXPECT_EQ(menu.GetValue(), 3);
    menu.SetStringValue(SString("Four"));
    EXPECT_EQ(menu.GetValue(), 1);
    // Marking goes through the same case-blind search, so "TWO" marks item 2. "Nine" is absent and
    // must not mark item 1, unlike SetStringValue, which falls back to the first item.
    menu.CheckMenuString(SString("TWO"), true);
    menu.CheckMenuString(SString("Nine"), true);
    EXPECT_FALSE(menu.IsItemChecked(1));
    EXPECT_TRUE(menu.IsItemChecked(2));
    // "two" already exists as "Two", so its number is returned and the count stays 3.
    EXPECT_EQ(menu.AppendUnique(SString("two")), 2);
    EXPECT_EQ(menu.GetCount(), 3);
    SMenuUtility::UncheckAll(menu.GetMenu());
    SMenuUtility::UncheckAll(nullptr);
    EXPECT_FALSE(menu.IsItemChecked(2));
}

TEST(SMenuUtilityTest, NullMenuAndStrangerDetachAreFailedChecks)
{
    // The reports are shared between tests, so old ones are cleared before the two below are
    // counted and read by index.
    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(SMenuUtility(nullptr, nullptr, 0), LException);
    FixedItemsProvider provider({"x"});
    SMenuUtility stranger;
    EXPECT_THROW(provider.DetachMenu(&stranger), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 2u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "inMenu");
    EXPECT_EQ(TheFailedCheckDouble().reports[1].expression, "idx > 0");
}

TEST(SMenuUtilityTest, AMenuHasOneProviderAndOutlivesIt)
{
    SMenuUtility a, b;
    auto first = std::make_unique<FixedItemsProvider>(std::vector<std::string>{"1"});
    FixedItemsProvider second({"2a", "2b"});
    a.SetValuesProvider(first.get());
    b.SetValuesProvider(first.get());
    EXPECT_EQ(first->AttachedMenuCount(), 2);
    a.SetValuesProvider(&second);  // leaves the first
    EXPECT_EQ(first->AttachedMenuCount(), 1);
    EXPECT_TRUE(second.IsAttached(&a));
    EXPECT_EQ(a.LoadMenuItems(), 2);
    EXPECT_EQ(PopupItems(a), (std::vector<std::string>{"2a", "2b"}));
    // Destroying a provider must clear the link in menus still attached to it. Otherwise b would
    // keep a dangling pointer and its next LoadMenuItems would call through it; instead it has no
    // provider and loads 0 items.
    first.reset();
    EXPECT_EQ(b.GetProvider(), nullptr);
    EXPECT_EQ(b.LoadMenuItems(), 0);
    a.SetValuesProvider(nullptr);
    EXPECT_EQ(second.AttachedMenuCount(), 0);
}

// ---- the controls --------------------------------------------------------------------------------

class PopupControlsTest : public QtWindowsTest {
protected:
    // The base class is set up first, before the window is built. The tracker double is reset here
    // and again in TearDown, so answers left over from one test cannot be taken by a click in
    // another.
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        TheMenuTrackerDouble().Reset();
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"Pop-ups\" bounds=100,60,420,260 targetable=0 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
    }
    void TearDown() override
    {
        TheMenuTrackerDouble().Reset();
        QtWindowsTest::TearDown();
    }
    // Every test pane gets the same 120 by 20 frame at left 10; only the ID and top differ. The
    // superview is mWindow, so this is usable only after SetUp has made the window.
    SPaneInfo Info(PaneIDT inID, SInt32 inTop) const
    {
        SPaneInfo info;
        info.paneID = inID;
        info.width = 120;
        info.height = 20;
        info.left = 10;
        info.top = inTop;
        info.superView = mWindow;
        return info;
    }
    // Clicks 2 pixels inside the top left corner of the pane, in port coordinates. Point takes the
    // vertical value first, so top must come before left.
    static void ClickOn(LPane* inPane)
    {
        Rect r;
        inPane->CalcPortFrameRect(r);
        SMouseDownEvent down{};
        down.wherePort = Point{static_cast<SInt16>(r.top + 2), static_cast<SInt16>(r.left + 2)};
        inPane->Click(down);
    }
    LWindow* mWindow = nullptr;
};

TEST_F(PopupControlsTest, StringValuesOfThePopupMenu)
{
    auto* popup = new SPopupMenu(Info('Pop1', 10), 'Pop1', 0, 0, 0, 1);
    SStringArray items;
    for (const char* t : {"Red", "Green", "Blue"}) items.InsertItemAt(items.GetCount(), SString(t));
    popup->Set(items);
    PopupMessageLog log;
    popup->AddListener(&log);
    EXPECT_EQ(popup->SetStringValue(SString("blue")), 3);
    EXPECT_EQ(popup->SetStringValue(SString("Cyan")), -1);  // absent: unchanged
    EXPECT_EQ(popup->GetValue(), 3);
    // The second argument decides what happens to an absent text: 2 selects that item, while -1
    // appends the text and selects it, giving item 4. Without the argument the call returned -1
    // and changed nothing, so the log below has 3, 2 and 4 but no entry for that attempt.
    EXPECT_EQ(popup->SetStringValue(SString("Cyan"), 2), 2);
    EXPECT_EQ(popup->GetCount(), 3);
    EXPECT_EQ(popup->SetStringValue(SString("Cyan"), -1), 4);  // appended first
    EXPECT_EQ(popup->GetCount(), 4);
    EXPECT_EQ(log.heard, (std::vector<std::pair<MessageT, SInt32>>{{'Pop1', 3}, {'Pop1', 2}, {'Pop1', 4}}));
    // PokeValue changes the value without a broadcast, so the log stays at three entries although
    // "Red" is now chosen.
    popup->PokeValue(1);
    EXPECT_EQ(log.heard.size(), 3u);
    SString text;
    popup->GetStringValue(text);
    EXPECT_EQ(PopupText(text), "Red");

    SString title;
    // The descriptor takes the place of the chosen item's text in the title, while GetStringValue
    // above still reads the item itself.
    popup->SetDescriptor(SString("Colour"));
    popup->GetCurrentItemTitle(title);
    EXPECT_EQ(PopupText(title), "Colour");
    popup->AdjustFrameSize(-1);
    SDimension16 size;
    popup->GetFrameSize(size);
    EXPECT_EQ(size.height, 10);
    // The width is compared with a measured text rather than a fixed number, so the test does not
    // depend on the font's metrics.
    EXPECT_EQ(size.width, SString("Green").TextWidth());
}

TEST_F(PopupControlsTest, InsertingAboveTheChoiceKeepsTheSameEntryChosen)
{
    struct Case {
        short after;
        // Start from a, b, c with b chosen as item 2. Inserting after 0 or 1 puts the new item
        // above b, so the value must rise to 3; after 2 or 3 it lands below b and the value stays
        // 2. Leaving the number alone in the first two cases would silently switch the choice to
        // another entry.
        SInt32 value;
    } cases[] = {{0, 3}, {1, 3}, {2, 2}, {3, 2}};
    for (const Case& c : cases) {
        auto* popup = new SPopupMenu(Info('Pop2', 40), 'Pop2', 0, 0, 0, 1);
        FillPopup(*popup->GetMenuUtility(), {"a", "b", "c"});
        popup->SetValue(2);
        PopupMessageLog log;
        popup->AddListener(&log);
        popup->InsertMenuItem(SString("new"), c.after, true);
        EXPECT_EQ(popup->GetValue(), c.value) << c.after;
        SString chosen;
        popup->GetStringValue(chosen);
        EXPECT_EQ(PopupText(chosen), "b") << c.after;
        // The number may have changed but the chosen entry has not, so listeners must hear
        // nothing.
        EXPECT_TRUE(log.heard.empty());
        delete popup;
    }
}

TEST_F(PopupControlsTest, MenusAreFilledOnDemandAndTheClickBroadcasts)
{
    auto* popup = new SPopupMenu(Info('Pop3', 70), 'Pop3', 0, 0, 0, 0);
    // The provider is a local and goes before the popup, which this test does not delete, so it
    // relies on a dying provider detaching itself from its menus.
    FixedItemsProvider provider({"CD3", "CD4", "CD8"});
    popup->SetValuesProvider(&provider);
    EXPECT_EQ(popup->GetCount(), 0);
    PopupMessageLog log;
    popup->AddListener(&log);

    // Each click takes one answer from the queue, in order: the item number the user picks, or 0
    // for leaving the menu without a choice. The queue must therefore match the number of clicks.
    TheMenuTrackerDouble().answers.Push(SInt16{2}, SInt16{2}, SInt16{0});
    ClickOn(popup);
    EXPECT_EQ(provider.log, (std::vector<std::string>{"load", "reset"}));
    // Refilling the menu can disturb the value, so broadcasting has to be off during the load;
    // listeners should hear only the user's choice.
    EXPECT_FALSE(provider.broadcastingWhileLoading);
    EXPECT_EQ(popup->GetValue(), 2);
    ClickOn(popup);  // the same item again still broadcasts
    popup->SetBroadcasting(false);
    ClickOn(popup);  // nothing chosen
    EXPECT_EQ(log.heard, (std::vector<std::pair<MessageT, SInt32>>{{'Pop3', 2}, {'Pop3', 2}}));
    // This provider refills from scratch, which puts item 1 under the mouse.
    EXPECT_EQ(TheMenuTrackerDouble().shownItems, (std::vector<SInt16>{1, 1, 1}));
    // Broadcasting was switched off before the last click, yet it is expected to be on afterwards
    // even though nothing was chosen.
    EXPECT_TRUE(popup->IsBroadcasting());
}

TEST_F(PopupControlsTest, PopupButtonBroadcastsARepeatedChoice)
{
    auto* button = new SPopupButton(Info('SPub', 100), 'SPub', {"One", "Two"}, 1);
    PopupMessageLog log;
    button->AddListener(&log);
    // The first answer repeats the button's current item and must still be broadcast, the second
    // changes it, and 0 sends nothing. Three clicks thus give two log entries.
    TheMenuTrackerDouble().answers.Push(SInt16{1}, SInt16{2}, SInt16{0});
    ClickOn(button);
    ClickOn(button);
    ClickOn(button);
    EXPECT_EQ(log.heard, (std::vector<std::pair<MessageT, SInt32>>{{'SPub', 1}, {'SPub', 2}}));
    // A text that matches no item yields 1 here, not 0 as SMenuUtility::Find does.
    EXPECT_EQ(button->FindMenuItemText(SString("anything")), 1);
    SString text;
    button->GetMenuItemText(2, text);
    EXPECT_EQ(PopupText(text), "Two");
}

TEST_F(PopupControlsTest, DotButtonFollowsItsMenuCount)
{
    auto* dot = new SPopupMenuDot(Info('Dot ', 130), 'Dot ', kPopupNoTitle);
    SMenuUtility* menu = dot->GetMenuUtility();
    // The items are added through the utility and not through the button, so the range has to be
    // worked out from the menu: three items give 1 to 3, and an empty menu gives 0 to 0.
    FillPopup(*menu, {"x", "y", "z"});
    EXPECT_EQ(dot->GetMinValue(), 1);
    EXPECT_EQ(dot->GetMaxValue(), 3);
    menu->RemoveAllItemsAfter(0);
    EXPECT_EQ(dot->GetMinValue(), 0);
    EXPECT_EQ(dot->GetMaxValue(), 0);

    FixedItemsProvider provider({"p", "q"});
    dot->SetValuesProvider(&provider);
    PopupMessageLog log;
    dot->AddListener(&log);
    TheMenuTrackerDouble().answers.Push(SInt16{2});
    ClickOn(dot);
    EXPECT_EQ(provider.log, (std::vector<std::string>{"load", "reset"}));
    EXPECT_EQ(dot->GetCurrentMenuItem(), 2);
}

TEST_F(PopupControlsTest, CheckBoxCyclesThroughMixedOnceItWasMixed)
{
    // A box that starts at 0 or 1 only toggles, so 0 goes 1, 0, 1. One that starts mixed (2)
    // remembers that and takes in the mixed state again: 0, 1, 2. Three clicks are needed, since
    // the first two look the same for starts 1 and 2.
    struct Case {
        SInt32 start;
        std::vector<SInt32> after;
    } cases[] = {{0, {1, 0, 1}}, {2, {0, 1, 2}}, {1, {0, 1, 0}}};
    for (const Case& c : cases) {
        auto* box = new SCheckBox(Info('Schk', 160), 'Schk', 0, kPopupNoTitle);
        box->SetValue(c.start);
        std::vector<SInt32> seen;
        for (int i = 0; i < 3; ++i) {
            box->SimulateHotSpotClick(kControlCheckBoxPart);
            seen.push_back(box->GetValue());
        }
        EXPECT_EQ(seen, c.after) << c.start;
        delete box;
    }
}

TEST_F(PopupControlsTest, FontSpecsGoIntoThePanesAndComeBack)
{
    // The font functions find their panes by offset from this ID: font, size, justification,
    // colour, style. Colour is +3 and style +4, so the order of creation below is not the order of
    // the IDs.
    const unsigned long base = 'F000';
    auto* font = new SPopupMenu(Info(base, 10), 0, 0, 0, 0, 1);
    auto* size = new SPopupMenu(Info(base + 1, 35), 0, 0, 0, 0, 1);
    auto* just = new SPopupMenu(Info(base + 2, 60), 0, 0, 0, 0, 1);
    auto* style = new SPopupMenu(Info(base + 4, 85), 0, 0, 0, 0, 1);
    auto* color = new SPopUpColorPalette(Info(base + 3, 110));
    FillPopup(*font->GetMenuUtility(), {"Helvetica", "Times"});
    FillPopup(*size->GetMenuUtility(), {"9", "12", "18"});
    FillPopup(*just->GetMenuUtility(), {"Left", "Right", "Centre"});
    FillPopup(*style->GetMenuUtility(), {"Plain", "Bold", "Italic", "Bold italic"});
    // Some values do not come back as they went in. Justification 0 and -2 both select "Left" and
    // are read back as -2. Style 7 selects "Bold italic" and returns as 3, because the menu can
    // express only bold (1) and italic (2), and the remaining bit 4 is lost.
    struct Case {
        SInt16 justification;
        SInt16 style;
        SInt32 justItem;
        SInt32 styleItem;
        SInt16 extracted;
        SInt16 extractedStyle;
        long colorIndex;  // of the swatch's palette
    } cases[] = {
        {-2, 0, 1, 1, -2, 0, 5}, {0, 1, 1, 2, -2, 1, 17}, {-1, 2, 2, 3, -1, 2, 42}, {1, 7, 3, 4, 1, 3, 99},
    };
    for (const Case& c : cases) {
        TextTraitsRecord in{};
        in.size = 18;
        in.style = c.style;
        in.justification = c.justification;
        // The font name is a Pascal string: a length byte of 5, then the characters with no
        // terminator. That is why it is read back below with an explicit length.
        in.fontName[0] = 5;
        std::memcpy(in.fontName + 1, "Times", 5);
        // The colour is taken from the swatch palette itself, so the pane can map it back to the
        // same index and the RGB values survive the round trip exactly.
        in.color = IndexToColor(c.colorIndex, kSwatchPaletteID);
        InstallFontSpecs(mWindow, in, base);
        EXPECT_EQ(color->GetValue(), c.colorIndex);
        EXPECT_EQ(font->GetValue(), 2);
        EXPECT_EQ(size->GetValue(), 3);
        EXPECT_EQ(just->GetValue(), c.justItem) << c.justification;
        EXPECT_EQ(style->GetValue(), c.styleItem) << c.style;
        TextTraitsRecord out{};
        ExtractFontSpecs(mWindow, out, base);
        EXPECT_EQ(out.justification, c.extracted) << c.justification;
        EXPECT_EQ(out.style, c.extractedStyle);
        EXPECT_EQ(out.size, 18);
        // The mode is not set in either record here, yet 1 is expected after extraction.
        EXPECT_EQ(out.mode, 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.fontName + 1), out.fontName[0]), "Times");
        EXPECT_TRUE(out.color.red == in.color.red && out.color.green == in.color.green &&
                    out.color.blue == in.color.blue)
            << c.colorIndex;
    }
}

TEST_F(PopupControlsTest, ModelCodeFillsPopupsThroughTheService)
{
    // Installing a service replaces the one returned by Get() everywhere, so the current one is
    // kept to be put back at the end.
    IPopupMenuService* before = &PopupMenuService::Get();
    InstallPopupMenuControlService();
    auto* popup = new SPopupMenu(Info('Srv ', 10), 'Srv ', 0, 0, 0, 0);
    IPopupMenuService& service = PopupMenuService::Get();
    service.AppendItem(popup, "old");
    service.RemoveAllItems(popup);
    service.AppendItem(popup, "-");
    // Text from the service is taken literally: the ampersand survives. "old" is gone by now, so
    // the maximum value is 2, not 3.
    service.AppendItem(popup, "A & B");
    EXPECT_EQ(PopupItems(*popup->GetMenuUtility()), (std::vector<std::string>{"-", "A & B"}));
    EXPECT_EQ(popup->GetMaxValue(), 2);
    // A failed EXPECT does not leave the test, so this line is still reached. An ASSERT above it
    // would return early and leave the control service installed for later tests.
    PopupMenuService::Install(before);
}
