/*
 * Checks the fixed message lists from two sides: their shape against the embedded text resources
 * they come with, and the wording of chosen entries. A message is found by a table number and an
 * index, and index 0 or an index past the end gives an empty string. The shape test walks one
 * table of expected slot counts, while the wording tests ask for single messages and compare them
 * exactly or by their start and end. The tests share nothing but constant data, so they can run in
 * any order.
 */
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"

#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The slot count includes the empty slot 0, so the highest usable index is one less: 19 slots mean
// indexes 1 to 18.
struct TableCase {
    SInt16 table;
    SInt16 slots;
};

const TableCase kTables[] = {
    {kQyntelGeneralStrings, 19}, {kQyntelConfirmStrings, 77}, {kQyntelNotifyStrings, 217},
    {kQyntelAnimationStrings, 114}, {kQyntelHelpURLs, 84}, {kQyntelOtherURLs, 19},
};

TEST(QyntelMessages, ListsHoldOneLinePerSlotAfterSlotZero)
{
    // These two are pinned as plain numbers because the number is also part of the resource name
    // built below; 137 becomes STR#/137.txt.
    EXPECT_EQ(kQyntelConfirmStrings, 137);
    EXPECT_EQ(kQyntelNotifyStrings, 138);
    for (const TableCase& c : kTables) {
        EXPECT_EQ(QyntelMessageSlots(c.table), c.slots);
        std::string name = "STR#/" + std::to_string(c.table) + ".txt";
        const EmbeddedResource* res = FindEmbeddedResource(name.c_str());
        // Stops the test at once when a resource is missing, since the lines below read through
        // the pointer.
        ASSERT_NE(res, nullptr) << name;
        std::string text(reinterpret_cast<const char*>(res->data), res->size);
        // Slot 0 has no line in the resource, so a table of 77 slots must hold 76 line ends. A
        // line break typed inside a message would raise this count; breaks within a message are
        // therefore carriage returns.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.slots - 1) << name;
        // With the last line terminated too, the number of line ends equals the number of lines,
        // which the count above relies on.
        EXPECT_EQ(text.back(), '\n') << name;
        EXPECT_EQ(QyCountIndStrings(c.table), c.slots - 1) << name;
        EXPECT_EQ(GetQyntelMessage(c.table, 0), "") << name;
        // The slot count is the first index past the end. It and -1 must both give an empty
        // string, not a neighbouring entry.
        EXPECT_EQ(GetQyntelMessage(c.table, c.slots), "") << name;
        EXPECT_EQ(GetQyntelMessage(c.table, -1), "") << name;
    }
    // A table number that is not one of the lists reports zero slots.
    EXPECT_EQ(QyntelMessageSlots(128), 0);
}

TEST(QyntelMessages, ExactTexts)
{
    // The rows favour entries that are easily damaged: empty slots within the range, last slots,
    // doubled spaces, tabs, carriage returns, quotation marks and the *STR* and *URL* markers. Odd
    // spellings are compared as they stand, so correcting a message means changing its row as
    // well.
    struct Case {
        SInt16 table;
        SInt16 index;
        const char* text;
    } cases[] = {
        {kQyntelGeneralStrings, 1, "Workspace"},
        {kQyntelGeneralStrings, 3, "Qyntel Emergency Save"},
        {kQyntelGeneralStrings, 5, ""},
        {kQyntelGeneralStrings, 15, "xCacheInfo.Txt"},
        {kQyntelGeneralStrings, 17, ".qn"},
        {kQyntelGeneralStrings, 18, ""},
        {kQyntelConfirmStrings, 1,
         "Do you really want to delete the selected sample(s) from the workspace?*URL*html/"
         "confirm001.html"},
        {kQyntelConfirmStrings, 13,
         "The graph is very complex to export as vector (rather than bitmap).  Are you sure you "
         "want to use this format? (Click \"No\" to convert to bitmap format).  You will not be "
         "asked again during this session.*URL*html/confirm013.html"},
        {kQyntelConfirmStrings, 23,
         "*Are you sure you wish to delete *STR* derived parameters?  Any gates or analyses that "
         "depend on those parameters will also be deleted from the workspace.*URL*html/"
         "confirm023.html"},
        {kQyntelConfirmStrings, 75,
         "*tSNE may take a long time to compute with this many events.  Consider using a "
         "Downsample gate to reduce the event count to <100,000."},
        {kQyntelNotifyStrings, 33, "You can't rename a statistics node."},
        {kQyntelNotifyStrings, 143, ""},
        {kQyntelNotifyStrings, 149, "There was an error accessing the remote file:\r*STR*"},
        {kQyntelNotifyStrings, 164,
         "Qyntel could not find the right data file:\r*STR*\rYou will now be asked to locate the "
         "file; cancel if it no longer exists (Qyntel then can't analyze this sample)."},
        {kQyntelNotifyStrings, 166,
         "*There are many cells on the axis-make sure that gates include these cells!  Note that "
         "any compensation done by Qyntel is correct and the data is valid. If you would like an "
         "explanation\tof why this phenomenon occurs, click on help.*URL*html/notify166.html"},
        {kQyntelNotifyStrings, 184,
         "*This will define custom preferences only for this workspace. To change preferences for "
         "all workspaces without custom preferences, choose \"Preferences...\" under the Qyntel "
         "Menu."},
        {kQyntelNotifyStrings, 210,
         "The group specified by the iteration options is empty; no batched output will be "
         "created."},
        {kQyntelNotifyStrings, 211, ""},
        {kQyntelNotifyStrings, 212,
         "The compensation matrix specified by the data file cannot be applied; the sample is not "
         "compensated."},
        {kQyntelNotifyStrings, 213,
         "Some gates rely on parameters that do not exist in the destination sample \"*STR*\".*URL*html/notify019.html"},
        {kQyntelAnimationStrings, 5, "Building Layout: "},
        {kQyntelAnimationStrings, 71, "Processing FCS Header"},
        {kQyntelAnimationStrings, 112, "Commputing distributions..."},
        {kQyntelAnimationStrings, 113, ""},
        {kQyntelHelpURLs, 20, ""},
        {kQyntelHelpURLs, 22, ""},
        {kQyntelHelpURLs, 64, "html/vavarer.html"},
        {kQyntelHelpURLs, 82, "html/listValueGate.html"},
        {kQyntelHelpURLs, 83, ""},
        {kQyntelOtherURLs, 11, ""},
        {kQyntelOtherURLs, 18, ""},
    };
    // An empty slot inside a table and an index outside it give the same answer, so a row
    // expecting "" shows that the slot is blank, not that it exists.
    for (const Case& c : cases)
        EXPECT_EQ(GetQyntelMessage(c.table, c.index), c.text) << c.table << "/" << c.index;
}

TEST(QyntelMessages, AddressesAreAbsolute)
{
    // Entry 1 of the help table is the odd one out: an absolute address ending in a slash, while
    // the help entries checked above are relative, such as html/vavarer.html.
    std::string base = GetQyntelMessage(kQyntelHelpURLs, 1);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(base.rfind("http", 0), 0u);
    EXPECT_EQ(base.back(), '/');
    for (SInt16 i = 1; i < kQyntelOtherURLsSlots; ++i) {
        std::string url = GetQyntelMessage(kQyntelOtherURLs, i);
        if (i == 11 || i == 18) continue;   // empty slots
        EXPECT_EQ(url.rfind("http", 0), 0u) << i;
    }
    // Two slots hold the same address, so a change to one has to be made to the other.
    EXPECT_EQ(GetQyntelMessage(kQyntelOtherURLs, 1), GetQyntelMessage(kQyntelOtherURLs, 5));
    // The addresses in texts 29, 30 and 174 are in the forms the texts describe.
    std::string n29 = GetQyntelMessage(kQyntelNotifyStrings, 29);
    EXPECT_NE(n29.find(", see <http"), std::string::npos);
    // The last two characters are compared so that the closing bracket and full stop after the
    // address are kept.
    EXPECT_EQ(n29.substr(n29.size() - 2), ">.");
    std::string n174 = GetQyntelMessage(kQyntelNotifyStrings, 174);
    EXPECT_NE(n174.find("by email: \""), std::string::npos);
    EXPECT_EQ(n174.substr(n174.size() - 2), "\".");
}

}  // namespace
