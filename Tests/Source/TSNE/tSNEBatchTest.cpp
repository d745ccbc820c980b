// The run table of t-SNE batches: reading the file's text, the command cell,
// the start-layout cell, the parameter cells, the movie names and grid
// positions, and the grid movie of a group's runs.
#include "Source/Data/TSNE/tSNEBatch.h"
#include "Source/UI/TSNE/tSNEBatchHooks.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/RenderedPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The length is passed along so that a zero byte inside the text does not cut it short.
std::string BatchText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

SStringArray BatchStrings(std::initializer_list<const char*> items)
{
    SStringArray out;
    for (const char* item : items) out.InsertItemAt(out.GetCount(), SString(item));
    return out;
}

std::vector<std::string> BatchVector(const SStringArray& a)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(BatchText(*a[i]));
    return out;
}

}  // namespace

TEST(tSNEBatchCommands, KeysMatchTheFirstItemBeginningWithThemWhateverTheCase)
{
    struct Case {
        const char* text;
        const char* key;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"del=P; pos=2,1", "Del", true, "P"},
        {"del=P; pos=2,1", "Pos", true, "2,1"},
        {"DEL=P;pos=2,1", "del", true, "P"},
        {" \trecalc \t; Switch=B cells", "Recalc", true, "recalc"},   // no "=": the whole item
        {"Switch=B cells ", "Switch", true, "B cells"},
        {";;  ;del=Q", "Del", true, "Q"},
        {"Delta=1;Del=2", "Del", true, "1"},      // the first item beginning with the key counts
        {"pos=1=2", "Pos", true, "1=2"},          // after the first "=" only
        {"recalc", "Switch", false, ""},
        {"", "Del", false, ""},
        {"xdel=1", "Del", false, ""},             // the key begins the item
    };
    for (const Case& c : cases) {
        // The old text must be gone afterwards, also when the key is not found: the value is then
        // expected to be empty.
        SString value("stale");
        EXPECT_EQ(Has_tSNE_Command(SString(c.text), SString(c.key), value), c.found) << c.text << " / " << c.key;
        EXPECT_EQ(BatchText(value), c.value) << c.text << " / " << c.key;
    }
}

TEST(tSNEBatchTable, RowsEndAtAnyLineEndQuotesGoAndRowsWithoutAMovieNameAreDropped)
{
    // The tabs put B into the base column, and the forty parameter names after it make the row
    // several hundred characters long.
    std::string longRow = "m\t\t\t\t\t\t\t\t\t\t\t\t\t\tB";
    for (int p = 0; p < 40; ++p) longRow += "\tParameter number " + std::to_string(p);
    // The text mixes all three line ends. The rows whose first cell is empty or a single blank are
    // dropped, and the others close up: Movie is row 0, a is row 1, b is row 2 and the long row is
    // row 3.
    const std::string text = "Movie\tIter\r\n\"a\"\t300\n\t500\r \t7\rb\t\"400\"\n" + longRow;
    SStringTable table;
    tSNEReadRunTable(SString(text.c_str()), table);
    ASSERT_EQ(table.GetNRows(), 4);
    EXPECT_EQ(BatchText(tSNERunCell(table, 0, 0)), "Movie");
    EXPECT_EQ(BatchText(tSNERunCell(table, 1, 0)), "a");
    EXPECT_EQ(BatchText(tSNERunCell(table, 1, 1)), "300");
    EXPECT_EQ(BatchText(tSNERunCell(table, 2, 0)), "b");
    EXPECT_EQ(BatchText(tSNERunCell(table, 2, 1)), "400");
    // A row longer than a short string keeps every cell.
    EXPECT_EQ(BatchText(tSNERunCell(table, 3, kRunColBase)), "B");
    EXPECT_EQ(BatchText(tSNERunCell(table, 3, kRunColFirstParameter + 39)), "Parameter number 39");
    // A row past the end of the table reads as empty text.
    EXPECT_EQ(BatchText(tSNERunCell(table, 9, 0)), "");
}

TEST(tSNEBatchTable, NumbersOfBlankCellsLeaveTheValueAndOtherTextReadsZero)
{
    SStringTable table;
    tSNEReadRunTable(SString("h\na\t250\t\tx\t35.5\tabc\t \n"), table);
    SInt32 n = -7;
    // The result tells whether the cell has text, not whether that text is a number. The cell "x"
    // therefore returns true and sets 0, while an empty cell returns false and keeps the -7.
    EXPECT_TRUE(tSNERunLong(table, 1, 1, n));
    EXPECT_EQ(n, 250);
    n = -7;
    EXPECT_FALSE(tSNERunLong(table, 1, 2, n));
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(tSNERunLong(table, 1, 3, n));
    EXPECT_EQ(n, 0);
    float f = -1.0f;
    EXPECT_TRUE(tSNERunFloat(table, 1, 4, f));
    EXPECT_FLOAT_EQ(f, 35.5f);
    EXPECT_TRUE(tSNERunFloat(table, 1, 5, f));
    EXPECT_FLOAT_EQ(f, 0.0f);
    f = -1.0f;
    EXPECT_FALSE(tSNERunFloat(table, 1, 6, f));   // blanks only
    EXPECT_FALSE(tSNERunFloat(table, 1, 11, f));  // past the row's end
    EXPECT_FLOAT_EQ(f, -1.0f);
}

TEST(tSNEBatchStart, TheStartCellChoosesTheLayoutAndSeed)
{
    const SStringArray bases = BatchStrings({"PCA Base", "PCA BASE", "LDA Two"});
    struct Case {
        const char* cell;
        SInt32 item;
        SInt32 seed;
    };
    // The words are matched in any case. For a base layout the cell is put into capitals but the
    // list is not, so only "PCA BASE", at index 1, can be found, and it gives item 6. Text that
    // matches no word is taken as a seed with item 4, where "x7" reads as 0.
    const Case cases[] = {
        {"deterministic", 1, 0},
        {"DETERMINISTIC start", 1, 0},
        {"principal", 2, 0},
        {"Random", 3, 0},
        {"PCA=PCA BASE", 6, 0},   // the second pair, written in capitals
        {"pca=pca base", 6, 0},   // upper-cased first: "PCA Base" is never found
        {"PCA=LDA Two", 3, 0},    // no base in capitals: the random start
        {"PCA", 3, 0},
        {"12345", 4, 12345},
        {"x7", 4, 0},
    };
    for (const Case& c : cases) {
        // Neither -1 is an expected result, so a value the call forgot to set would fail the
        // comparison.
        SInt32 item = -1, seed = -1;
        tSNERunStart(SString(c.cell), bases, item, seed);
        EXPECT_EQ(item, c.item) << c.cell;
        EXPECT_EQ(seed, c.seed) << c.cell;
    }
}

TEST(tSNEBatchSelection, ThreeOrMoreCellsOrAnAsteriskReplaceTheSelection)
{
    const SStringArray items =
        BatchStrings({"FSC-A", "SSC-A", "FL1-A: CD4", "FL2-A", "tSNE P 1/2", "tSNE P 2/2", "tSNE PQ 1/2", "tSNE Q 1/2"});
    // A header and one run whose last cell here is the base name; the cells of each case follow it
    // and so begin at the first parameter column.
    const std::string head = "h\nm\t\t\t\t\t\t\t\t\t\t\t\t\t\tB\t";
    struct Case {
        const char* cells;
        bool replaces;
        std::vector<std::string> selection;
    };
    // An item matches by its full text or by the part before the colon, in any case, and enters
    // the selection as that part: "FL1-A: CD4" becomes FL1-A. A name that is not in the list
    // counts towards the three but selects nothing. An asterisk works from a single cell, and with
    // no match it leaves the selection empty instead of keeping the old one.
    const Case cases[] = {
        {"FSC-A\tSSC-A", false, {}},
        {"FSC-A\t\t\tSSC-A\t", false, {}},   // blanks do not count
        {"fl1-a: cd4\tFL2-A\tmissing\tssc-a", true, {"FL1-A", "FL2-A", "SSC-A"}},
        {"FL1-A\tFSC-A\tFL2-A", true, {"FL1-A", "FSC-A", "FL2-A"}},   // by name too
        {"*P", true, {"tSNE PQ 1/2", "tSNE P 2/2", "tSNE P 1/2"}},     // last to first
        {"*P \tFSC-A", true, {"tSNE P 2/2", "tSNE P 1/2"}},   // the blank stays in the prefix
        {"*Z", true, {}},
    };
    for (const Case& c : cases) {
        SStringTable table;
        tSNEReadRunTable(SString((head + c.cells).c_str()), table);
        // One entry that is in no list shows whether the old selection was kept or replaced.
        SStringArray selection = BatchStrings({"kept"});
        EXPECT_EQ(tSNERunSelection(table, 1, items, selection), c.replaces) << c.cells;
        if (c.replaces)
            EXPECT_EQ(BatchVector(selection), c.selection) << c.cells;
        else
            EXPECT_EQ(BatchVector(selection), std::vector<std::string>{"kept"}) << c.cells;
    }
}

TEST(tSNEBatchMovieNames, TheMovieNameBecomesOneSafeFileNameComponent)
{
    struct Case {
        std::string name;
        bool made;
        std::string file;
    };
    // Slashes, colons, control characters and a leading dot each become a hyphen, so the name can
    // neither leave its folder nor be hidden. Dots further inside stay, because without slashes
    // they are only part of one name. The names "." and ".." turn into hyphens entirely.
    const Case cases[] = {
        {"a", true, "a.mov"},
        {"runs/../../etc/x", true, "runs-..-..-etc-x.mov"},
        {"..", true, "--.mov"},
        {".", true, "-.mov"},
        {".hidden", true, "-hidden.mov"},
        {"tab\there", true, "tab-here.mov"},
        {std::string("nul\0x", 5), true, "nul-x.mov"},
        {"\xA5 dot", true, "\xE2\x80\xA2 dot.mov"},   // Mac Roman bullet in UTF-8
        {"a:b", true, "a-b.mov"},
    };
    for (const Case& c : cases) {
        std::string file = "stale";
        // The length is given explicitly, since one of the names holds a zero byte.
        EXPECT_EQ(tSNEMovieFileName(SString(c.name.data(), SInt32(c.name.size())), file), c.made) << c.name;
        EXPECT_EQ(file, c.file) << c.name;
    }
    std::string file;
    ASSERT_TRUE(tSNEMovieFileName(SString(std::string(400, 'm').c_str()), file));
    // The limit of 255 counts the extension: of the 400 letters 251 remain, followed by the four
    // of ".mov".
    EXPECT_EQ(file.size(), 255u);
    EXPECT_EQ(file.substr(file.size() - 4), ".mov");
}

TEST(tSNEBatchPositions, PosGivesAZeroBasedCellOfTwoPositiveNumbers)
{
    struct Case {
        const char* value;
        bool read;
        SInt32 column, row;
    };
    // Columns and rows are written from 1 to 32 and returned from 0 to 31, so "2,1" is column 1,
    // row 0. Blanks around the numbers and anything after a second comma are ignored.
    const Case cases[] = {
        {"2,1", true, 1, 0},   {" 1 , 3 ", true, 0, 2}, {"1,1,9", true, 0, 0}, {"0,1", false, 7, 7},
        {"2", false, 7, 7},    {"a,b", false, 7, 7},    {"-1,2", false, 7, 7}, {"33,1", false, 7, 7},
        {"32,32", true, 31, 31},
    };
    for (const Case& c : cases) {
        // On a refusal both numbers must keep this 7, even when only one of them is bad, as in
        // "33,1".
        SInt32 column = 7, row = 7;
        EXPECT_EQ(tSNERunPosition(SString(c.value), column, row), c.read) << c.value;
        EXPECT_EQ(column, c.column) << c.value;
        EXPECT_EQ(row, c.row) << c.value;
    }
}

namespace {

// A run's movie of frames, each filled in one colour over the cell.
PicList* BatchRunMovie(const Rect& cell, const std::vector<RGBColor>& colors)
{
    auto* list = new PicList(cell, nullptr, 'PLst');
    for (const RGBColor& c : colors) {
        // The inner block ends the drawing, through the destructor of StPicOpen, before the frame
        // goes into the list.
        auto* frame = new Pic("sneFrame");
        {
            Rect r = cell;
            StPicOpen open(frame, r);
            sPicGraph.PaintRect(cell, c);
        }
        list->AddPic(frame, cell, 0x7FFFFFFF);
    }
    return list;
}

// Equal at 8 bits a channel, as a 32-bit world keeps them.
bool BatchSameColor(const RGBColor& a, const RGBColor& b)
{
    // The low byte is ignored: a green of 0x8000 that comes back from the picture as 0x8080 still
    // counts as the same colour.
    return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8);
}

}  // namespace

TEST(tSNEBatchGrid, RunsSitInTheirCellsAndShorterRunsLeaveTheirCellEmptyLater)
{
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF}, green{0, 0x8000, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    // The order is top, left, bottom, right. The corner is away from 0, so a mix-up between the
    // cell's own position and the grid offset would show.
    const Rect cell{6, 51, 26, 81};   // 30 wide, 20 high
    TSArray<PicList*> runs;
    TSArray<SInt32> columns, rows;
    // The three runs have 3, 2 and 1 frames and take three cells of a grid of two by two; the
    // lower left cell has no run.
    runs[0] = BatchRunMovie(cell, {red, red, red});
    columns[0] = 0;
    rows[0] = 0;
    runs[1] = BatchRunMovie(cell, {blue, blue});
    columns[1] = 1;
    rows[1] = 0;
    runs[2] = BatchRunMovie(cell, {green});
    columns[2] = 1;
    rows[2] = 1;
    std::unique_ptr<PicList> movie(tSNEComposeGridMovie(runs, columns, rows));
    // The call empties all three arrays, so the caller is left with the new movie only.
    EXPECT_EQ(runs.GetCount(), 0);
    EXPECT_EQ(columns.GetCount(), 0);
    EXPECT_EQ(rows.GetCount(), 0);
    ASSERT_NE(movie, nullptr);
    // As many frames as the longest run has.
    ASSERT_EQ(movie->GetCount(), 3);
    // Two cells of 30 by 20 each way make 60 by 40, with the corner kept where the single cell had
    // it.
    const Rect whole = movie->BoundingRect(false);
    EXPECT_EQ(whole.left, 51);
    EXPECT_EQ(whole.top, 6);
    EXPECT_EQ(whole.right - whole.left, 60);
    EXPECT_EQ(whole.bottom - whole.top, 40);

    struct Expect {
        SInt32 frame;
        RGBColor topLeft, topRight, bottomLeft, bottomRight;
    };
    // Frames are numbered from 1. Green has ended by frame 2 and blue by frame 3, and their cells
    // turn white instead of holding the last colour.
    const Expect expects[] = {{1, red, blue, white, green}, {2, red, blue, white, white}, {3, red, white, white, white}};
    for (const Expect& e : expects) {
        RenderedPicture shot(movie->GetItem(e.frame), 60, 40);
        // The points are the centres of the cells, counted from the picture's own corner: 45 is 30
        // + 15, and 30 is 20 + 10.
        EXPECT_TRUE(BatchSameColor(shot.At(15, 10), e.topLeft)) << "frame " << e.frame;
        EXPECT_TRUE(BatchSameColor(shot.At(45, 10), e.topRight)) << "frame " << e.frame;
        EXPECT_TRUE(BatchSameColor(shot.At(15, 30), e.bottomLeft)) << "frame " << e.frame;
        EXPECT_TRUE(BatchSameColor(shot.At(45, 30), e.bottomRight)) << "frame " << e.frame;
    }
    // Without runs there is no movie at all, and the result is null.
    TSArray<PicList*> none;
    EXPECT_EQ(tSNEComposeGridMovie(none, columns, rows), nullptr);
}

TEST(tSNEBatchCounter, TheCounterShowsTheRowOfTheRowsToRun)
{
    tSNERun run;
    tSNEReadRunTable(SString("h\na\t50\nb\t60\nc\t70\n"), run.batch.table);
    // Row 0 is the header, so row 2 is the second of three runs and the text ends in "(2/3)"; the
    // header is not counted in the 3.
    run.batch.row = 2;
    run.counter = 125;
    SString text("stale");
    tSNEBatchCounterText(run, text);
    EXPECT_EQ(BatchText(text), "125 (2/3)");
}
