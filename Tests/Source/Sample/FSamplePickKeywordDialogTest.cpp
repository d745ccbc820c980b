/*
 * Drives the keyword picker without a user: handlers queued with StDialogHandler::PrepareAnswer
 * stand in for the clicks, and DlogLoop then runs the dialog against them. They have to be queued
 * before the loop starts, in the order the steps should happen. A handler looks at or changes the
 * panes and returns the message the dialog is to act on. The results are checked after the loop,
 * in locals the handlers filled and in the caller's arrays.
 */
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class KeywordPickerTest : public AnsweredDialogsTest {
protected:
    FSample* MakeSample(const char* name, const std::vector<std::pair<const char*, const char*>>& keywords)
    {
        auto sample = std::make_unique<FSample>(nullptr);
        sample->GetInfo().name.Assign(name);
        auto* header = new FFCSHeader;
        for (const auto& [k, v] : keywords) header->SetKeywordValue(SString(k), SString(v));
        sample->SetFCSHeader(header);
        mSamples.push_back(std::move(sample));
        // The fixture owns the sample through mSamples, so the plain pointer stays good until the
        // test ends, even after the dialog has overwritten its slot in the caller's array.
        return mSamples.back().get();
    }
    static std::vector<std::string> Keys(LWindow& d)
    {
        std::vector<std::string> out;
        auto* t = dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'));
        // A missing pane, or one of another class, makes the cast null and the list empty, so a
        // size check fails instead of a null pointer being followed.
        for (SInt32 row = 0; t != nullptr && row < t->GetNRows(); ++row) out.push_back(StdOfSString(*t->GetCell(row, 0)));
        return out;
    }
    std::vector<std::unique_ptr<FSample>> mSamples;
};

TEST_F(KeywordPickerTest, ChosenRowsComeLastFirstAndTheShownSampleLeads)
{
    FSample* a = MakeSample("A", {{"OPERATOR", "Ann"}, {"TUBE", "1"}, {"$BYTEORD", "1,2,3,4"}, {"PLATE", "P1"}});
    FSample* b = MakeSample("B", {{"OPERATOR", "Bo"}});
    FSample* c = MakeSample("C", {{"WELL", "A1"}, {"TUBE", "3"}});
    TSArray<FSample*> samples;
    for (FSample* s : {a, b, c}) samples.InsertItem(samples.GetCount(), s);
    std::vector<std::string> shownFirst, shownThird;
    bool okayBefore = true;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        shownFirst = Keys(d);
        okayBefore = d.FindPaneByID('Okay')->IsEnabled();
        // The value counts from 1, so 3 picks sample C, and the next handler sees C's two
        // keywords.
        d.FindPaneByID('Samp')->SetValue(3);
        return MessageT('Samp');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        shownThird = Keys(d);
        auto* t = dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'));
        for (SInt32 row = 0; row < t->GetNRows(); ++row) t->SetRowSelected(row, true, false);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Okay')->IsEnabled());
        return MessageT('Okay');
    });
    SStringArray chosen;
    chosen.AddUnique(SString("old"));   // emptied by the dialog
    FSamplePickKeywordDialog picker(samples, chosen, SString("Pick"), false);
    picker.DlogLoop();
    EXPECT_FALSE(okayBefore);
    EXPECT_EQ(shownFirst.size(), 3u);   // $BYTEORD is not shown
    for (const char* k : {"OPERATOR", "TUBE", "PLATE"})
        EXPECT_NE(std::find(shownFirst.begin(), shownFirst.end(), k), shownFirst.end()) << k;
    ASSERT_EQ(shownThird.size(), 2u);
    ASSERT_EQ(chosen.GetCount(), 2);
    EXPECT_EQ(StdOfSString(*chosen[0]), shownThird[1]);   // the last chosen row first
    EXPECT_EQ(StdOfSString(*chosen[1]), shownThird[0]);
    // The shown sample is copied to the front, not swapped: C stands at index 0 and still at index
    // 2, and A has lost its slot.
    EXPECT_EQ(samples[0], c);
    EXPECT_EQ(samples[2], c);
}

TEST_F(KeywordPickerTest, CancelLeavesNothingChosen)
{
    FSample* a = MakeSample("A", {{"OPERATOR", "Ann"}});
    TSArray<FSample*> samples;
    samples.InsertItem(0, a);
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // A row is selected first, so the empty result comes from cancelling and not from having
        // nothing selected.
        dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'))->SetRowSelected(0, true, false);
        return MessageT('Cncl');
    });
    SStringArray chosen;
    FSamplePickKeywordDialog picker(samples, chosen, SString("Pick"), true);
    picker.DlogLoop();
    EXPECT_EQ(chosen.GetCount(), 0);
}

}  // namespace
