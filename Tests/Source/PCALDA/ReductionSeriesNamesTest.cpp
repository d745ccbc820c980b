// Which names belong to a series of the reduction tools: exactly prefix +
// base + " k/n", so that one base never takes the series of a longer one.
#include "Source/Data/Platforms/DerivedParameters/ReductionSeriesNames.h"

#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/Strings/SStringArray.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how the names of reduction parameters are matched, built, split and removed in bulk. The
// table tests run one function per row and share a row type, so the name field holds a full
// descriptor where descriptors are matched. The split test feeds the series text it gets back into
// the membership check, which ties the two together. The last test applies the same matching to a
// menu and to a list of names, where the neighbours of a removed series must survive.
struct RSNMemberCase {
    const char* name;
    EReductionKind kind;
    const char* base;
    bool member;
};

// Used only in failure messages. The return after the switch covers a value outside the three
// cases, since running off the end would be undefined.
const char* RSNKindText(EReductionKind kind)
{
    switch (kind) {
    case EReductionKind::kPCA: return "PCA";
    case EReductionKind::kLDA: return "LDA";
    case EReductionKind::kTSNE: return "tSNE";
    }
    return "?";
}

std::vector<std::string> RSNMenuTexts(const SMenuUtility& menu)
{
    std::vector<std::string> out;
    SString text;
    // Menu items count from 1, so the last one is GetCount() itself; the string array further down
    // counts from 0.
    for (SInt32 i = 1; i <= menu.GetCount(); ++i) {
        menu.GetItemText(i, text);
        out.push_back(Str(text));
    }
    return out;
}

}  // namespace

TEST(ReductionSeriesNames, MembershipIsExact)
{
    using K = EReductionKind;
    // An empty base still needs both blanks, the one after the prefix and the one before the
    // number. So "PCA  1/3" with two blanks is a member, while "PCA 1/3" with one is not.
    const RSNMemberCase cases[] = {
        {"tSNE P 1/2", K::kTSNE, "P", true},
        {"tSNE P 2/2", K::kTSNE, "P", true},
        {"tSNE Pop 1/2", K::kTSNE, "P", false},     // a longer base is another series
        {"tSNE Pop 1/2", K::kTSNE, "Pop", true},
        {"tSNE P 3/2", K::kTSNE, "P", false},       // t-SNE series have two members only
        {"tSNE P 1/3", K::kTSNE, "P", false},
        {"tSNE P 1/2x", K::kTSNE, "P", false},
        {"tSNE P1/2", K::kTSNE, "P", false},
        {"tSNE P", K::kTSNE, "P", false},
        {"PCA P 1/3", K::kPCA, "P", true},
        {"PCA P 12/15", K::kPCA, "P", true},        // several digits
        {"PCA Pop 1/3", K::kPCA, "P", false},
        {"PCA P 1/", K::kPCA, "P", false},
        {"PCA P /3", K::kPCA, "P", false},
        {"PCA P 1/3a", K::kPCA, "P", false},
        {"PCA P a/3", K::kPCA, "P", false},
        {"PCA P 1-3", K::kPCA, "P", false},
        {"PCA My base 2/5", K::kPCA, "My base", true},   // blanks inside the base
        {"PCA My base 2/5", K::kPCA, "My", false},
        {"PCA A 1/3 2/3", K::kPCA, "A 1/3", true},       // the last blank splits
        {"PCA A 1/3 2/3", K::kPCA, "A", false},
        {"PCA  1/3", K::kPCA, "", true},            // an empty base is a base too
        {"PCA 1/3", K::kPCA, "", false},
        {"PCA P 1/3", K::kLDA, "P", false},
        {"LDA P 1/3", K::kLDA, "P", true},
        {"LDA P 1/3", K::kPCA, "P", false},
        {"pca P 1/3", K::kPCA, "P", false},         // the prefix is case-sensitive
        {"PCA p 1/3", K::kPCA, "P", false},
        {"FL1-H", K::kPCA, "P", false},
        {"", K::kTSNE, "", false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(IsReductionSeriesMember(SString(c.name), c.kind, SString(c.base)), c.member)
            << RSNKindText(c.kind) << " base \"" << c.base << "\" name \"" << c.name << "\"";
}

TEST(ReductionSeriesNames, AnEmptyBaseMeansTheWholeKindOnlyWhenAskedFor)
{
    using K = EReductionKind;
    // With an empty base only the prefix and its blank count: "PCA something" passes without any
    // k/n, but "PCAP 1/3" lacks the blank and fails. A base that is given is still matched
    // exactly.
    const RSNMemberCase cases[] = {
        {"PCA P 1/3", K::kPCA, "", true},
        {"PCA something", K::kPCA, "", true},
        {"PCAP 1/3", K::kPCA, "", false},
        {"LDA P 1/3", K::kPCA, "", false},
        {"tSNE Pop 2/2", K::kTSNE, "", true},
        {"tSNE Pop 2/2", K::kTSNE, "P", false},
        {"tSNE P 2/2", K::kTSNE, "P", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsReductionSeriesMemberOrAll(SString(c.name), c.kind, SString(c.base)), c.member)
            << RSNKindText(c.kind) << " base \"" << c.base << "\" name \"" << c.name << "\"";
}

TEST(ReductionSeriesNames, NamesAreMadeAndSplitAlike)
{
    EXPECT_EQ(Str(ReductionSeriesName(EReductionKind::kPCA, SString("Base"), 2, 5)), "PCA Base 2/5");
    EXPECT_EQ(Str(ReductionSeriesName(EReductionKind::kLDA, SString("a b"), 10, 12)), "LDA a b 10/12");
    EXPECT_EQ(Str(ReductionSeriesName(EReductionKind::kTSNE, SString("P"), 1, 2)), "tSNE P 1/2");

    // In rows with ok false, the kind, base, k and n are fillers that are never compared.
    struct {
        const char* name;
        bool ok;
        EReductionKind kind;
        const char* base;
        SInt32 k, n;
        const char* series;   // null: no PCA or LDA series
    } cases[] = {
        {"PCA My base 2/5", true, EReductionKind::kPCA, "My base", 2, 5, "PCA My base"},
        {"LDA X 1/1", true, EReductionKind::kLDA, "X", 1, 1, "LDA X"},
        {"tSNE Pop 2/2", true, EReductionKind::kTSNE, "Pop", 2, 2, nullptr},
        {"tSNE Pop 3/3", false, EReductionKind::kTSNE, "", 0, 0, nullptr},
        {"PCA Pop", false, EReductionKind::kPCA, "", 0, 0, nullptr},
        {"LDAX 1/2", false, EReductionKind::kLDA, "", 0, 0, nullptr},
        {"FSC-A", false, EReductionKind::kPCA, "", 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        EReductionKind kind = EReductionKind::kPCA;
        // The preset text reveals whether a failed split wrote to base; it must leave the caller's
        // string alone.
        SString base("untouched"), series;
        SInt32 k = -1, n = -1;
        // Fatal on a mismatch, because the checks below depend on which way the split went.
        ASSERT_EQ(SplitReductionSeriesName(SString(c.name), kind, base, k, n), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(kind, c.kind) << c.name;
            EXPECT_EQ(Str(base), c.base) << c.name;
            EXPECT_EQ(k, c.k) << c.name;
            EXPECT_EQ(n, c.n) << c.name;
        } else {
            EXPECT_EQ(Str(base), "untouched") << c.name;
        }
        // The series is the name without its " k/n": "PCA My base 2/5" gives "PCA My base". A
        // t-SNE name splits well but still yields no series here.
        EXPECT_EQ(ReductionSeriesOf(SString(c.name), series), c.series != nullptr) << c.name;
        if (c.series != nullptr) {
            EXPECT_EQ(Str(series), c.series) << c.name;
            EXPECT_TRUE(IsMemberOfReductionSeries(SString(c.name), series)) << c.name;
        }
    }
    // The coefficient copy's series "PCA My" must not take "PCA My base 1/2".
    EXPECT_FALSE(IsMemberOfReductionSeries(SString("PCA My base 1/2"), SString("PCA My")));
    // "PCA A" is a textual prefix of "PCA AB 1/2", so a plain prefix comparison would wrongly
    // accept it.
    EXPECT_FALSE(IsMemberOfReductionSeries(SString("PCA AB 1/2"), SString("PCA A")));
}

TEST(ReductionSeriesNames, DescriptorsAreMatchedByTheirName)
{
    using K = EReductionKind;
    // A descriptor may carry ": " and a stain after the name. Cutting at the first colon would
    // turn "PCA a: b 1/2: CD3" into "PCA a" and lose the base. A stain that equals the base, as in
    // "tSNE Pop 1/2: P", does not make a member.
    const RSNMemberCase cases[] = {
        {"tSNE P 1/2", K::kTSNE, "P", true},
        {"tSNE P 1/2: stain", K::kTSNE, "P", true},
        {"tSNE Pop 1/2: P", K::kTSNE, "P", false},
        {"PCA a: b 1/2", K::kPCA, "a: b", true},    // a colon inside the base
        {"PCA a: b 1/2: CD3", K::kPCA, "a: b", true},
        {"PCA a: b 1/2", K::kPCA, "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReductionDescriptorInSeries(SString(c.name), c.kind, SString(c.base)), c.member)
            << RSNKindText(c.kind) << " base \"" << c.base << "\" descriptor \"" << c.name << "\"";
}

TEST(ReductionSeriesNames, MenuAndSelectionLoseOnlyTheSeries)
{
    InstallServiceDoubles();
    SMenuUtility menu;
    // The two series alternate, so removing item 3 moves the second match from item 5 to item 4. A
    // removal that ignored this shift would miss it or take a neighbour.
    for (const char* text : {"Choose...", "FSC-A", "tSNE P 1/2", "tSNE Pop 1/2", "tSNE P 2/2", "tSNE Pop 2/2"})
        menu.AppendMenu(SString(text), true);
    EXPECT_TRUE(MenuHasReductionSeries(menu, EReductionKind::kTSNE, SString("P")));
    // "Po" lies between the two bases present and must match neither.
    EXPECT_FALSE(MenuHasReductionSeries(menu, EReductionKind::kTSNE, SString("Po")));
    // The result is the number of items removed.
    EXPECT_EQ(RemoveReductionSeriesFromMenu(menu, EReductionKind::kTSNE, SString("P")), 2);
    EXPECT_EQ(RSNMenuTexts(menu), (std::vector<std::string>{"Choose...", "FSC-A", "tSNE Pop 1/2", "tSNE Pop 2/2"}));
    EXPECT_FALSE(MenuHasReductionSeries(menu, EReductionKind::kTSNE, SString("P")));

    SStringArray selected;
    // "LDA P 1/2" has the same base but another kind, so it has to stay.
    for (const char* name : {"PCA P 1/2", "FL1-H", "PCA Pop 1/2", "PCA P 2/2", "LDA P 1/2"})
        selected.InsertItemAt(selected.GetCount(), SString(name));
    EXPECT_EQ(RemoveReductionSeriesFromList(selected, EReductionKind::kPCA, SString("P")), 2);
    // Fatal, because the lines below dereference three elements.
    ASSERT_EQ(selected.GetCount(), 3);
    EXPECT_EQ(Str(*selected[0]), "FL1-H");
    EXPECT_EQ(Str(*selected[1]), "PCA Pop 1/2");
    EXPECT_EQ(Str(*selected[2]), "LDA P 1/2");
}
