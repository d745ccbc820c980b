// The list-value gate dialog driven with prepared answers on a real file
// whose parameters are marked as sample information: a typed value makes a
// gate holding the events of that value, a table file read through the
// chooser names the values and 'Create All' makes one gate per text (asking
// first above ten), bad texts and cancelled choices leave things as they
// were. Pictures under <build>/screenshots. Skipped without the real test data.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Source/Gates/GateDialogTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ListValueDlgItems(LWindow& d, PaneIDT id)
{
    auto* menu = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID(id));
    std::vector<std::string> items;
    for (SInt16 i = 1; i <= menu->CountMenuItems(); ++i) items.push_back(menu->GetMenuItemText(i));
    return items;
}

class ListValueGateDialogTest : public gatedlgtest::GateDialogFixture {
protected:
    void SetUp() override
    {
        GateDialogFixture::SetUp();
        TheFileDialogDouble().Reset();
    }
    void TearDown() override
    {
        TheFileDialogDouble().Reset();
        std::error_code ignored;
        if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
        GateDialogFixture::TearDown();
    }
    // Parameter n (from 1) carries sample information; its descriptor.
    std::string MarkInformation(SInt32 n)
    {
        mSample->SetKeywordValue(SString(("QY_P" + std::to_string(n) + "TYPE").c_str()), SString("Keyed"), true, true);
        SString text;
        mSample->GetParm(SInt16(n - 1), true)->GetDescriptor(text);
        return TextOf(text);
    }
    std::string ParmName(SInt32 n)
    {
        SString name;
        mSample->GetParm(SInt16(n - 1), true)->GetName(name);
        return TextOf(name);
    }
    // A table file in a scratch folder, offered by the next file chooser.
    std::string OfferTable(const std::string& name, const std::string& text)
    {
        if (mFolder.empty()) {
            mFolder = std::filesystem::temp_directory_path() /
                      ("qy-list-value-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::create_directories(mFolder);
        }
        const std::string path = (mFolder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        TheFileDialogDouble().choices.Push(std::vector<std::string>{path});
        return path;
    }
    static std::vector<SInt32> GateValues(FPopulationNode* node)
    {
        auto* gate = dynamic_cast<FListValueGate*>(node->GetGate());
        if (gate == nullptr) return {-999};
        TSArray<SInt32>* values = nullptr;
        gate->GetListValues(values);
        std::vector<SInt32> out;
        for (SInt32 i = 0; i < values->GetCount(); ++i) out.push_back((*values)[i]);
        return out;
    }
    static std::string GateParm(FPopulationNode* node)
    {
        SStringArray names;
        node->GetGate()->GetParmNames(names);
        return names.GetCount() == 1 ? TextOf(*names[0]) : "?";
    }
    // The events whose value in parameter n rounds to one of the values.
    std::vector<SInt32> EventsWithValues(SInt32 n, const std::set<long>& values)
    {
        GParameter* parm = mSample->GetParm(SInt16(n - 1), true);
        std::vector<SInt32> in;
        for (SInt32 e = 0; e < mSample->GetNRows(); ++e)
            if (values.count(std::lround(parm->GetScaleValue(e, false))) != 0) in.push_back(e);
        return in;
    }

    // ---- prepared answers ----------------------------------------------------------------------
    // The person types the text into an emptied field, key by key.
    static void Type(PaneIDT id, const std::string& text)
    {
        StDialogHandler::PrepareAnswer([id, text](LWindow& d) {
            auto* field = dynamic_cast<LEditField*>(d.FindPaneByID(id));
            field->SetText("");
            for (char c : text) {
                EventRecord key{};
                key.what = keyDown;
                key.message = static_cast<UInt8>(c);
                field->HandleKeyPress(key);
            }
            EXPECT_EQ(field->GetText(), text);
            return msg_Nothing;
        });
    }
    static void Choose(PaneIDT popup, const std::string& item)
    {
        StDialogHandler::PrepareAnswer([popup, item](LWindow& d) {
            auto* menu = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID(popup));
            SInt16 found = 0;
            for (SInt16 i = 1; i <= menu->CountMenuItems(); ++i)
                if (menu->GetMenuItemText(i) == item) found = i;
            EXPECT_NE(found, 0) << item;
            menu->SetValue(found);
            return MessageT(popup);
        });
    }

    std::filesystem::path mFolder;
};

}  // namespace

TEST_F(ListValueGateDialogTest, WithoutSampleInformationOnlyANotice)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    Press('Canc');
    FListValueGate::AskForListValueGate(mRoot);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 1) << "no dialog opened";
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "This data file has no parameters with sample information.");
    EXPECT_TRUE(Children(mRoot).empty());
}

TEST_F(ListValueGateDialogTest, TypedValuesMakeGatesAndTheDialogStaysOpen)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    const std::string first = MarkInformation(1);
    const std::string second = MarkInformation(2);

    Look([&](LWindow& d) {
        EXPECT_EQ(ListValueDlgItems(d, 'smpP'), (std::vector<std::string>{first, second}));
        EXPECT_EQ(d.FindPaneByID('smpP')->GetValue(), 1);
        EXPECT_EQ(ListValueDlgItems(d, 'ColN'), (std::vector<std::string>{"Choose", first, "-"}));
        EXPECT_EQ(ListValueDlgItems(d, 'AllV'), (std::vector<std::string>{"Choose"}));
        EXPECT_FALSE(d.FindPaneByID('ColN')->IsEnabled()) << "no table read";
        EXPECT_FALSE(d.FindPaneByID('AllV')->IsEnabled());
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled()) << "no name";
    });
    // The value names the gate after the chosen parameter.
    Type('CmpV', "200");
    Look([&](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'Name'), first + "=200");
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
        Screenshot(d, "list-value-gate-dialog.png");
    });
    Press('Cre8');
    // Another parameter, a typed name; a blank name keeps Create off.
    Choose('smpP', second);
    Look([&](LWindow& d) { EXPECT_EQ(ListValueDlgItems(d, 'ColN')[1], second); });
    Type('CmpV', "150 and more");
    Type('Name', "  ");
    Look([](LWindow& d) { EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled()); });
    Press('Cre8');  // refused
    Type('Name', "Mid");
    Press('Cre8');
    // A value that is no number reads as 0.
    Type('CmpV', "none");
    Press('Cre8');
    Press('Canc');
    FListValueGate::AskForListValueGate(mRoot);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the dialog ended early or late";
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    ASSERT_EQ(Children(mRoot).size(), 3u);
    FPopulationNode* byFirst = ChildNamed(mRoot, first + "=200");
    FPopulationNode* mid = ChildNamed(mRoot, "Mid");
    FPopulationNode* zero = ChildNamed(mRoot, second + "=none");
    ASSERT_NE(byFirst, nullptr);
    ASSERT_NE(mid, nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(GateValues(byFirst), (std::vector<SInt32>{200}));
    EXPECT_EQ(GateParm(byFirst), ParmName(1));
    EXPECT_EQ(GateValues(mid), (std::vector<SInt32>{150}));
    EXPECT_EQ(GateParm(mid), ParmName(2));
    EXPECT_EQ(GateValues(zero), (std::vector<SInt32>{0}));
    // The gates hold the events of their value.
    const std::vector<SInt32> expected = EventsWithValues(1, {200});
    EXPECT_FALSE(expected.empty()) << "the file has events of channel 200";
    EXPECT_EQ(Members(byFirst), expected);
    EXPECT_EQ(Members(mid), EventsWithValues(2, {150}));

    // Opened on a gate's population, the new gate goes beneath it.
    Type('CmpV', "200");
    Press('Cre8');
    Press('Canc');
    FListValueGate::AskForListValueGate(byFirst);
    ASSERT_EQ(Children(byFirst).size(), 1u);
    EXPECT_EQ(GateValues(Children(byFirst)[0]), (std::vector<SInt32>{200}));
}

TEST_F(ListValueGateDialogTest, TableFileNamesTheValuesAndCreateAllMakesOneGatePerText)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    const std::string p = MarkInformation(1);
    // Quotes go, LF and CR LF both end lines, blank lines are dropped.
    OfferTable("plate.txt", "\"Value\"\tTreatment\r\n1\tA\n\n2\tB\r\n3\t\"A\"\n");
    Press('Read');
    Look([&](LWindow& d) {
        EXPECT_EQ(CaptionOf(d.FindPaneByID('File')), "Current File: plate.txt");
        EXPECT_EQ(ListValueDlgItems(d, 'ColN'), (std::vector<std::string>{"Choose", p, "-", "Treatment"}));
        EXPECT_EQ(d.FindPaneByID('ColN')->GetValue(), 4) << "the one column is chosen";
        EXPECT_TRUE(d.FindPaneByID('ColN')->IsEnabled());
        EXPECT_TRUE(d.FindPaneByID('AllV')->IsEnabled());
        EXPECT_EQ(ListValueDlgItems(d, 'AllV'), (std::vector<std::string>{"Choose", "A", "B"}));
        Screenshot(d, "list-value-gate-dialog-table.png");
    });
    // A text chosen from the list fills value and name; the list returns to
    // its title.
    Choose('AllV', "B");
    Look([&](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'CmpV'), "B");
        EXPECT_EQ(FieldText(d, 'Name'), p + "=B");
        EXPECT_EQ(d.FindPaneByID('AllV')->GetValue(), 1);
    });
    Press('CreA');
    // The values themselves, sorted as numbers; "-" returns to the title.
    Choose('ColN', p);
    Look([](LWindow& d) {
        EXPECT_EQ(ListValueDlgItems(d, 'AllV'), (std::vector<std::string>{"Choose", "1", "2", "3"}));
    });
    // One gate per value.
    Press('CreA');
    Choose('ColN', "-");
    Look([](LWindow& d) {
        EXPECT_EQ(d.FindPaneByID('ColN')->GetValue(), 1);
        EXPECT_FALSE(d.FindPaneByID('AllV')->IsEnabled());
    });
    // Help opens its page and the dialog goes on.
    Press('Help');
    Press('Canc');
    URLOpenDouble& urls = TheURLOpenDouble();
    ScopedService<URLOpenService> urlOpenSwap(&urls);
    urls.Reset();
    FListValueGate::AskForListValueGate(mRoot);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty()) << "two gates need no question";
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_NE(urls.opened[0].find("listValueGate.html"), std::string::npos) << urls.opened[0];

    ASSERT_EQ(Children(mRoot).size(), 5u);
    for (SInt32 v : {1, 2, 3}) {
        FPopulationNode* byValue = ChildNamed(mRoot, p + "=" + std::to_string(v));
        ASSERT_NE(byValue, nullptr) << v;
        EXPECT_EQ(GateValues(byValue), (std::vector<SInt32>{v}));
    }
    FPopulationNode* a = ChildNamed(mRoot, p + "=A");
    FPopulationNode* b = ChildNamed(mRoot, p + "=B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GateValues(a), (std::vector<SInt32>{1, 3}));
    EXPECT_EQ(GateValues(b), (std::vector<SInt32>{2}));
    EXPECT_EQ(GateParm(a), ParmName(1));
    EXPECT_EQ(Members(a), EventsWithValues(1, {1, 3}));
}

TEST_F(ListValueGateDialogTest, CreateAllAsksAboveTenGates)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    const std::string p = MarkInformation(1);
    struct Case {
        int texts;
        bool asks;
        UInt32 answer;
        size_t made;
    };
    const Case cases[] = {
        {10, false, 0, 10},
        {11, true, 'Canc', 0},
        {11, true, 'Conf', 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts);
        SCOPED_TRACE(c.answer);
        TheNotificationDouble().Reset();
        // A parent population of its own for each case.
        SString parentName(("Parent " + std::to_string(c.texts) + " " + std::to_string(c.answer)).c_str());
        TSArray<SInt32> all;
        all[0] = 0;
        SStringArray parmNames;
        parmNames.InsertItemAt(0, SString(ParmName(1).c_str()));
        FPopulationNode* parent = FListValueGate::CreateListValueGate(mRoot, parentName, all, parmNames);
        ASSERT_NE(parent, nullptr);

        // Two rows for each text; two information columns, the second chosen.
        std::string table = "Well\tRow\tCondition\n";
        for (int i = 0; i < 2 * c.texts; ++i)
            table += std::to_string(i) + "\tR\tC" + std::to_string(i % c.texts) + "\n";
        OfferTable("conditions.txt", table);
        if (c.asks) TheNotificationDouble().confirmAnswers.Push(c.answer);
        Press('Read');
        Look([](LWindow& d) {
            EXPECT_EQ(d.FindPaneByID('ColN')->GetValue(), 1) << "two columns: none chosen";
            EXPECT_FALSE(d.FindPaneByID('AllV')->IsEnabled());
            EXPECT_FALSE(d.FindPaneByID('CreA')->IsEnabled());
        });
        Choose('ColN', "Condition");
        Press('CreA');
        Press('Canc');
        FListValueGate::AskForListValueGate(parent);
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        ASSERT_EQ(TheNotificationDouble().confirmations.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            const MessageDialogRequest& asked = TheNotificationDouble().confirmations[0];
            EXPECT_EQ(asked.message, "This will create 11 new gates.");
            EXPECT_EQ(asked.confirmName.value_or(""), "Continue");
            EXPECT_EQ(asked.cancelName.value_or(""), "Cancel");
        }
        ASSERT_EQ(Children(parent).size(), c.made);
        if (c.made == 0) continue;
        // In menu order, sorted as numbers: C0, C1, ..., C10.
        std::vector<std::string> names, expected;
        for (FPopulationNode* n : Children(parent)) {
            SString name;
            n->GetName(name);
            names.push_back(TextOf(name));
        }
        for (int i = 0; i < c.texts; ++i) expected.push_back(p + "=C" + std::to_string(i));
        EXPECT_EQ(names, expected);
        // Each gate holds the two wells of its condition.
        FPopulationNode* c1 = ChildNamed(parent, p + "=C1");
        ASSERT_NE(c1, nullptr);
        EXPECT_EQ(GateValues(c1), (std::vector<SInt32>{1, 1 + c.texts}));
        EXPECT_EQ(GateParm(c1), ParmName(1));
    }
}

TEST_F(ListValueGateDialogTest, CancelledOrOddTableFilesLeaveTheDialogUsable)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    const std::string p = MarkInformation(1);
    // A cancelled chooser reads nothing.
    TheFileDialogDouble().choices.Push(std::vector<std::string>{});
    Press('Read');
    Look([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('ColN')->IsEnabled());
        EXPECT_EQ(CaptionOf(d.FindPaneByID('File')).rfind("Current File", 0), std::string::npos);
    });
    // Rows without a number read as 0; a row short of cells has no text in
    // the column and joins no gate; a header alone gives an empty list.
    OfferTable("odd.txt", "Value\tKind\nx\tA\n5\n7\tA\n");
    Press('Read');
    Look([&](LWindow& d) {
        EXPECT_EQ(CaptionOf(d.FindPaneByID('File')), "Current File: odd.txt");
        EXPECT_EQ(ListValueDlgItems(d, 'AllV'), (std::vector<std::string>{"Choose", "A"}));
    });
    Choose('ColN', p);
    Look([](LWindow& d) {
        EXPECT_EQ(ListValueDlgItems(d, 'AllV'), (std::vector<std::string>{"Choose", "0", "5", "7"}));
    });
    Choose('ColN', "Kind");
    Press('CreA');
    OfferTable("header.txt", "Value\tKind\n\n");
    Press('Read');
    Look([](LWindow& d) {
        EXPECT_EQ(ListValueDlgItems(d, 'AllV'), (std::vector<std::string>{"Choose"}));
        EXPECT_FALSE(d.FindPaneByID('CreA')->IsEnabled());
    });
    Press('CreA');  // nothing to make
    Press('Canc');
    FListValueGate::AskForListValueGate(mRoot);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    ASSERT_EQ(Children(mRoot).size(), 1u);
    EXPECT_EQ(GateValues(Children(mRoot)[0]), (std::vector<SInt32>{0, 7}));
}
