// The QYML language: which texts form commands, how a text breaks into
// pieces, how commands split into their parts and how they are built.
#include "Source/Analysis/QYML/QYML.h"

#include "Platform/Framework/LArray.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One expected or actual piece. The type is a plain int so that the tables can write 0 for text, 1
// for a keyword, 2 for a statistic and 3 for a property. The defaulted comparison covers both
// fields, which lets whole vectors of pieces be compared at once.
struct Piece {
    int type;
    std::string text;
    bool operator==(const Piece&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows the types and
// characters of the pieces.
std::ostream& operator<<(std::ostream& os, const Piece& p)
{
    return os << "{" << p.type << ",\"" << p.text << "\"}";
}

// Breaks text with a fresh translator; pieces as (type, characters).
std::vector<Piece> Break(QYML& qyml, const std::string& text, std::string* broken = nullptr)
{
    // Both pointers are borrowed: the translator hands out its own buffer and list, and nothing
    // here frees them. They must not be used once the same translator breaks another text.
    char* brokenText = nullptr;
    LArray* pieces = nullptr;
    SInt32 length = qyml.BreakText(text.data(), static_cast<SInt32>(text.size()), brokenText, pieces);
    std::vector<Piece> out;
    // Without a list the result is empty and the caller's broken string is left as it was.
    if (!pieces)
        return out;
    EXPECT_EQ(brokenText, qyml.BrokenText());
    // The returned length excludes the terminating zero, which must be there.
    EXPECT_EQ(brokenText[length], 0);
    if (broken)
        broken->assign(brokenText, static_cast<size_t>(length));
    // LArray counts its items from 1.
    for (UInt32 i = 1; i <= pieces->GetCount(); ++i) {
        QYMLPieceInfo piece;
        pieces->FetchItemAt(i, &piece);
        // Pieces are never empty, so two adjoining commands have no text piece between them. The
        // output fields still hold their "nothing yet" values, -1 and 0, because breaking alone
        // translates nothing.
        EXPECT_GT(piece.length, 0);
        EXPECT_EQ(piece.outputStart, -1);
        EXPECT_EQ(piece.outputLength, 0);
        out.push_back({piece.type, Str(qyml.GetTextPiece(piece))});
    }
    return out;
}

// Builds an identity from its three numbers in the order the language writes them: (0, 3, 17)
// reads as 0.3.17.
SampleIDT LanguageId(UInt32 reserved, UInt32 batch, UInt32 sample)
{
    SampleIDT id;
    id.reservedID = reserved;
    id.batchID = batch;
    id.sampleID = sample;
    return id;
}

}  // namespace

// A command needs "<", a command word, a blank and an unescaped ">". The word is matched without
// regard to case and may be cut short or run on: "k", "prop" and "Propertyx" pass, but "Kx" does
// not.
TEST(QYMLLanguage, CommandStarts)
{
    const struct {
        const char* text;
        bool valid;
        // The position just past the closing ">". In "<Stat a>>b> tail" the pair at 7 and 8 is an
        // escaped character, the ">" at 10 closes the command, and the end is 11.
        SInt32 end;
    } cases[] = {
        {"<k x>", true, 5},
        {"<KEYWORDS x>", true, 12},
        {"<Stat a>>b> tail", true, 11},
        {"<Statistics x:y>", true, 16},
        {"<prop x>", true, 8},
        {"<Propertyx x>", true, 13},
        {"<S a>", true, 5},
        {"<K a>>", false, 0},       // the only ">" is escaped
        {"<Kx y>", false, 0},       // no command word begins so
        {"<X a b>", false, 0},
        {"< x y>", false, 0},       // empty word
        {"<Key>", false, 0},        // no blank
        {"<Keyword $FIL", false, 0},
        {"<K a", false, 0},         // too short
        {"<K  >", true, 5},
        {"<K >x", true, 4},
        {"x<K a>", false, 0},
    };
    for (const auto& c : cases) {
        SInt32 end = 0;
        const SInt32 n = static_cast<SInt32>(std::strlen(c.text));
        EXPECT_EQ(QYML::ValidQYMLCommandStart(c.text, n, end), c.valid) << c.text;
        // The end position is compared for valid starts only; what a rejected text leaves in it is
        // not fixed here.
        if (c.valid) {
            EXPECT_EQ(end, c.end) << c.text;
        }
    }
}

// Breaking removes the brackets of a command and turns ">>" inside it into ">", while plain text
// keeps its characters, so "a >> b" stays as it is. A "<" that starts no command stays in the text
// around it, and the search goes on: "a<b <s /x:Count>!" still yields its statistic.
TEST(QYMLLanguage, BreakingIntoPieces)
{
    const struct {
        // A std::string with an explicit length, because one case holds a zero byte among its 8
        // characters. Breaking stops at that byte, so the command after it gives no piece.
        std::string text;
        std::vector<Piece> pieces;
        std::string broken;
    } cases[] = {
        {"Total: <Keyword $TOT> events",
         {{0, "Total: "}, {1, "Keyword $TOT"}, {0, " events"}},
         "Total: Keyword $TOT events"},
        {"<Statistic /A:B>>C:Median>", {{2, "Statistic /A:B>C:Median"}}, "Statistic /A:B>C:Median"},
        {"<k x>", {{1, "k x"}}, "k x"},
        {"<KEYWORDS x>", {{1, "KEYWORDS x"}}, "KEYWORDS x"},
        {"<Kx y>", {{0, "<Kx y>"}}, "<Kx y>"},
        {"< x y>", {{0, "< x y>"}}, "< x y>"},
        {"a > b", {{0, "a > b"}}, "a > b"},
        {"a >> b", {{0, "a >> b"}}, "a >> b"},
        {"<Keyword $FIL", {{0, "<Keyword $FIL"}}, "<Keyword $FIL"},
        {"<Key>", {{0, "<Key>"}}, "<Key>"},
        {"<k a><Prop /P:Path>", {{1, "k a"}, {3, "Prop /P:Path"}}, "k aProp /P:Path"},
        {"a<b <s /x:Count>!", {{0, "a<b "}, {2, "s /x:Count"}, {0, "!"}}, "a<b s /x:Count!"},
        {std::string("ab\0<k x>", 8), {{0, "ab"}}, "ab"},
        {"", {}, ""},
        {"<Keyword $FIL>> >", {{1, "Keyword $FIL> "}}, "Keyword $FIL> "},
    };
    for (const auto& c : cases) {
        QYML qyml;
        std::string broken;
        EXPECT_EQ(Break(qyml, c.text, &broken), c.pieces) << c.text;
        EXPECT_EQ(broken, c.broken) << c.text;
        // Breaking a text does not make a parsed result available.
        EXPECT_EQ(qyml.ParsedState(), QYML::kParsedInvalid);
    }
}

TEST(QYMLLanguage, PiecesCarryTheUniversalSampleAndBreakingAgainReplacesTheOldText)
{
    QYML qyml;
    auto* sample = reinterpret_cast<FSample*>(0x1000);  // only compared, never used
    // Set before BreakText, since the pieces are expected to carry the sample as soon as they are
    // made.
    qyml.SetUniversalSample(sample);
    char* broken = nullptr;
    LArray* pieces = nullptr;
    qyml.BreakText("x<k a>", 6, broken, pieces);
    QYMLPieceInfo piece;
    for (UInt32 i = 1; i <= pieces->GetCount(); ++i) {
        pieces->FetchItemAt(i, &piece);
        EXPECT_EQ(piece.sample, sample);
    }
    // The same translator is used again, and only the pieces of the second text come back. The
    // earlier list pointer is not touched after this.
    EXPECT_EQ(Break(qyml, "second <Stat /a:Count>"),
              (std::vector<Piece>{{0, "second "}, {2, "Stat /a:Count"}}));
}

// Joining the display values of all pieces must give a source that breaks into equal pieces. It
// need not match the original spelling, but brackets and escapes have to be restored: "Keyword
// a>>b" is shown as "<Keyword a>>>>b>", which breaks into "Keyword a>>b" again.
TEST(QYMLLanguage, DisplayValuesRebuildASourceThatBreaksTheSameWay)
{
    const char* texts[] = {
        "Total: <Keyword $TOT> events",
        "<Statistic /A:B>>C:Median>",
        "<k a><p /b:Path> and a >> b",
        "<Keyword a>>>>b>",
    };
    for (const char* text : texts) {
        QYML qyml;
        std::vector<Piece> first = Break(qyml, text);
        std::string source;
        SString value;
        for (SInt32 i = 1; i <= static_cast<SInt32>(first.size()); ++i) {
            // The return value tells a command from plain text; it is not a success flag. The
            // value is filled in for text pieces too, and the joined source depends on that.
            EXPECT_EQ(qyml.GetDisplayValue(i, value), first[i - 1].type != 0) << text;
            source += Str(value);
        }
        QYML again;
        EXPECT_EQ(Break(again, source), first) << text << " -> " << source;
    }
    QYML qyml;
    Break(qyml, "<Statistic /A:B>>C:Median>");
    SString value;
    qyml.GetDisplayValue(1, value);
    EXPECT_EQ(Str(value), "<Statistic /A:B>>C:Median>");
    // An index past the last piece gives false and also empties the string, which still held the
    // first piece's command.
    EXPECT_FALSE(qyml.GetDisplayValue(2, value));
    EXPECT_EQ(Str(value), "");
}

// FixPath changes the string in place. It puts "/" in front unless the target already starts with
// one or with a sample identity, which may have a "*" before it. An identity has to begin with
// "0.", so "1.3.17/Live" is taken as a path, whereas "0.12" is long enough to pass with just two
// numbers.
TEST(QYMLLanguage, TargetsAreNormalised)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "/"},
        {"Live", "/Live"},
        {"*0.3.17/Live", "*0.3.17/Live"},
        {"/Live", "/Live"},
        {"0.3.17/Live", "0.3.17/Live"},
        {"0.12", "0.12"},
        {"0.1", "/0.1"},  // too short to be an identity
        {"1.3.17/Live", "/1.3.17/Live"},
    };
    for (const auto& c : cases) {
        SString target(c.in);
        QYML::FixPath(target);
        EXPECT_EQ(Str(target), c.out) << c.in;
    }
}

// Statistics split at single colons into target, name and parameter, and the target splits again
// into sample and path without its leading slash. "::" becomes ":" in the path and the statistic's
// name, but the parameter keeps its text, so "FL1::H" and "FL1-H:50" come out unchanged. Keyword
// and property names keep "::" as well. Blanks around the parts are dropped.
TEST(QYMLLanguage, CommandPiecesSplitIntoTheirParts)
{
    const struct {
        int type;
        const char* command;
        // A universal target replaces the command's whole target, sample included: "0.3.17/A" with
        // "B" gives the path "B" and an empty sample. Keywords ignore it.
        const char* universal;  // null: the command's own target
        bool ok;
        const char* sampleText;
        const char* nodePath;
        const char* name;
        const char* parameter;
    } cases[] = {
        {2, "Statistic 0.3.17/Live/CD4:Freq. of Parent", nullptr, true, "0.3.17", "Live/CD4",
         "Freq. of Parent", ""},
        {2, "Statistic Live:Count", nullptr, true, "", "Live", "Count", ""},
        {2, "Statistic *0.3.17/Live:Count", nullptr, true, "*0.3.17", "Live", "Count", ""},
        {2, "Statistic a::b:Median:FL1-H", nullptr, true, "", "a:b", "Median", "FL1-H"},
        {2, "Statistic  /A : Med::x : FL1::H ", nullptr, true, "", "A", "Med:x", "FL1::H"},
        {2, "Statistic /A:Percentile:FL1-H:50", nullptr, true, "", "A", "Percentile", "FL1-H:50"},
        {2, "Statistic /A", nullptr, true, "", "A", "", ""},
        {2, "Statistic", nullptr, true, "", "", "", ""},
        {2, "Statistic 0.3.17:Count", nullptr, true, "0.3.17", "", "Count", ""},
        {2, "Statistic /X/Y:Count", "Live/CD4", true, "", "Live/CD4", "Count", ""},
        {2, "Statistic /X/Y:Count", "0.1.2/Live", true, "0.1.2", "Live", "Count", ""},
        {3, "Property /Live/CD4:GateName", nullptr, true, "", "Live/CD4", "GateName", "-"},
        {3, "Property Live: CompMatrixValue::x ", nullptr, true, "", "Live", "CompMatrixValue::x", "-"},
        {3, "Property 0.3.17/A:Path", "B", true, "", "B", "Path", "-"},
        {1, "Keyword 0.3.17:$FIL", nullptr, true, "0.3.17", "-", "$FIL", "-"},
        {1, "Keyword $TOT ", nullptr, true, "", "-", "$TOT", "-"},
        {1, "Keyword  :$FIL", nullptr, true, "", "-", "$FIL", "-"},
        {1, "Keyword A:B::C", "ignored", true, "A", "-", "B::C", "-"},
        {0, "Keyword A:B", nullptr, false, "-", "-", "-", "-"},
    };
    for (const auto& c : cases) {
        // The outputs start as "-" so that an untouched one can be told from one set to empty.
        // Keywords leave the path and parameter alone, properties leave the parameter, and a text
        // piece leaves all four.
        SString command(c.command), parameter("-"), nodePath("-"), sampleText("-"), name("-");
        SString universal(c.universal ? c.universal : "");
        bool ok = QYML::GetCommandPieces(static_cast<QYMLPieceType>(c.type), command, parameter,
                                         nodePath, sampleText, &name, c.universal != nullptr,
                                         universal);
        EXPECT_EQ(ok, c.ok) << c.command;
        EXPECT_EQ(Str(sampleText), c.sampleText) << c.command;
        EXPECT_EQ(Str(nodePath), c.nodePath) << c.command;
        EXPECT_EQ(Str(name), c.name) << c.command;
        EXPECT_EQ(Str(parameter), c.parameter) << c.command;
    }
}

TEST(QYMLLanguage, PiecesOfABrokenTextSplitLikeTheirCharacters)
{
    QYML qyml;
    Break(qyml, "n=<Stat 0.3.17/Live::x:Median:FL2-A>");
    QYMLPieceInfo piece;
    // Piece 1 is the text "n=", so the command is item 2.
    qyml.Pieces()->FetchItemAt(2, &piece);
    SString parameter, nodePath, sampleText, name;
    EXPECT_TRUE(QYML::GetCommandPieces(piece, const_cast<char*>(qyml.BrokenText()), parameter,
                                       nodePath, sampleText, &name, false, SString()));
    EXPECT_EQ(Str(sampleText), "0.3.17");
    // Breaking undoes only ">>"; the "::" is still in the broken text and becomes ":" during this
    // split. Were it undone earlier, the path would be cut at "Live".
    EXPECT_EQ(Str(nodePath), "Live:x");
    EXPECT_EQ(Str(name), "Median");
    EXPECT_EQ(Str(parameter), "FL2-A");
}

// This overload takes the command with its brackets, finds the type itself and undoes ">>" as
// well. It has no separate parameter: the name is everything after the target, as in
// "Median:FL1-H". In "<Keyword :a>>>" the first two ">" are one escaped character and the third
// closes the command, which gives "a>".
TEST(QYMLLanguage, WholeCommandsSplitAndTellTheirType)
{
    const struct {
        const char* command;
        bool ok;
        int type;
        const char* name;
        const char* nodePath;
        const char* sampleText;
    } cases[] = {
        {"<Statistic *0.3.17/Lymphocytes/CD4:Median:FL1-H>", true, 2, "Median:FL1-H",
         "Lymphocytes/CD4", "*0.3.17"},
        {"<Statistic /A::B>>C:Count>", true, 2, "Count", "A:B>C", ""},
        {"<stat /A:Count>", true, 2, "Count", "A", ""},
        {"<Keyword 0.3.17:$FIL>", true, 1, "$FIL", "-", "0.3.17"},
        {"<Keyword :a>>>", true, 1, "a>", "-", ""},
        {"<Property 0.0.0/a::b:GateName>", true, 3, "GateName", "a:b", "0.0.0"},
        {"plain", false, 9, "-", "-", "-"},
        {"<Xyz a>", false, 9, "-", "-", "-"},
        {"<", false, 9, "-", "-", "-"},
    };
    for (const auto& c : cases) {
        SString command(c.command), name("-"), nodePath("-"), sampleText("-");
        // 9 is none of the types used here, so the failing cases show that the type is left alone
        // when the text is no command.
        QYMLPieceType type = static_cast<QYMLPieceType>(9);
        EXPECT_EQ(QYML::GetCommandPieces(command, type, name, nodePath, sampleText, false, SString()),
                  c.ok)
            << c.command;
        EXPECT_EQ(int(type), c.type) << c.command;
        EXPECT_EQ(Str(name), c.name) << c.command;
        EXPECT_EQ(Str(nodePath), c.nodePath) << c.command;
        EXPECT_EQ(Str(sampleText), c.sampleText) << c.command;
        EXPECT_EQ(Str(command), c.command) << "the source is left as it was";
    }
}

// The builders double the characters that would otherwise end a part or the command. Each output
// string is reused from call to call, so a builder must replace its contents, not append to them.
TEST(QYMLLanguage, BuildingCommands)
{
    SampleIDT id = LanguageId(0, 3, 17);
    SString out;
    auto s = [](const char* t) { return SString(t); };

    const struct {
        const char* keyword;
        bool withId;
        bool batch;
        const char* expected;
    } keys[] = {
        {"$FIL", true, false, "<Keyword 0.3.17:$FIL>"},
        {"$FIL", false, false, "<Keyword :$FIL>"},
        {"$FIL", true, true, "<Keyword *0.3.17:$FIL>"},
        {"a>b:c", false, false, "<Keyword :a>>b:c>"},
    };
    for (const auto& c : keys) {
        SString keyword = s(c.keyword);
        // Without an identity the colon is still written, with nothing before it. A colon inside
        // the keyword is not doubled, because splitting looks only for the first one; ">" always
        // is.
        QYML::ConstructKeyCommand(out, keyword, c.withId ? &id : nullptr, c.batch);
        EXPECT_EQ(Str(out), c.expected);
    }

    const struct {
        const char* path;
        const char* statistic;
        const char* parameter;
        bool withId;
        bool batch;
        const char* expected;
    } stats[] = {
        {"Lymphocytes/CD4", "Median", "FL1-H", true, true,
         "<Statistic *0.3.17/Lymphocytes/CD4:Median:FL1-H>"},
        {"a:b", "Count", "", false, false, "<Statistic /a::b:Count>"},
        {"/A", "Freq:x", " \t\r", true, false, "<Statistic 0.3.17/A:Freq::x>"},
        {"A>B", "Median", "P:Q>R", false, false, "<Statistic /A>>B:Median:P:Q>>R>"},
        {"", "Count", "", false, false, "<Statistic /:Count>"},
    };
    for (const auto& c : stats) {
        SString path = s(c.path), statistic = s(c.statistic), parameter = s(c.parameter);
        // Path and statistic get both ":" and ">" doubled, the parameter only ">". A parameter of
        // nothing but white space is left out with its colon, a path that starts with "/" gets no
        // second one, and an empty path still leaves a "/".
        QYML::ConstructStatCommand(out, path, statistic, parameter, c.withId ? &id : nullptr,
                                   c.batch);
        EXPECT_EQ(Str(out), c.expected);
    }

    SString path = s("A:x"), statistic = s("Median:FL1-H");
    // Here statistic and parameter come as one string, so its colon is the separator and stays
    // single, while the colon in the path is doubled.
    QYML::ConstructStatCommand(out, path, statistic, &id);
    EXPECT_EQ(Str(out), "<Statistic 0.3.17/A::x:Median:FL1-H>");
    QYML::ConstructStatCommand(out, path, statistic, nullptr);
    EXPECT_EQ(Str(out), "<Statistic /A::x:Median:FL1-H>");

    SString property = s("Comp:Name");
    path = s("Live/CD4");
    // A property has no parameter, so a colon in its name belongs to the name and is doubled.
    QYML::ConstructPropCommand(out, path, property, &id, false);
    EXPECT_EQ(Str(out), "<Property 0.3.17/Live/CD4:Comp::Name>");

    const struct {
        int type;
        const char* path;
        const char* name;
        bool batch;
        const char* expected;
    } commands[] = {
        {0, "ignored", "plain <text>", false, "plain <text>"},
        {2, "", "Count", false, "<Statistic 0.3.17:Count>"},
        {2, "Live/a:b", "Median:FL1-H", true, "<Statistic *0.3.17/Live/a::b:Median:FL1-H>"},
        {1, "", "a>b", false, "<Keyword 0.3.17:a>>b>"},
        {3, "/P", "GateName", false, "<Property 0.3.17/P:GateName>"},
    };
    for (const auto& c : commands) {
        SString p = s(c.path), name = s(c.name);
        // Type 0 returns the name as it stands, brackets included, and ignores path and identity.
        // For a statistic an empty path adds no slash here, giving "0.3.17:Count", unlike
        // ConstructStatCommand.
        QYML::ConstructCommand(out, static_cast<QYMLPieceType>(c.type), id, p, name, c.batch);
        EXPECT_EQ(Str(out), c.expected);
    }
    SString empty, count = s("Count");
    // A default identity is written out as 0.0.0 and not left empty; this builder takes the
    // identity by value or reference, so there is no null to mean "none".
    QYML::ConstructCommand(out, kQYMLStatisticPiece, SampleIDT(), empty, count, false);
    EXPECT_EQ(Str(out), "<Statistic 0.0.0:Count>");
}

// Building and splitting must be inverse to each other, above all for names that contain the
// escaped characters. The path "x::y" is written "x::::y" and read back as "x::y"; the keyword
// "$P1N>" ends its command with three ">", two for the character and one to close.
TEST(QYMLLanguage, BuiltCommandsSplitBackIntoWhatBuiltThem)
{
    const struct {
        int type;
        const char* path;
        const char* name;
        bool batch;
        const char* sampleText;
    } cases[] = {
        {2, "Live/a:b", "Median:FL1-H", true, "*0.3.17"},
        {2, "A>B/C", "Count", false, "0.3.17"},
        {3, "x::y", "GateName", false, "0.3.17"},
        {1, "", "$P1N>", false, "0.3.17"},
    };
    SampleIDT id = LanguageId(0, 3, 17);
    for (const auto& c : cases) {
        SString path(c.path), name(c.name), command;
        QYML::ConstructCommand(command, static_cast<QYMLPieceType>(c.type), id, path, name, c.batch);
        // Starts as the text type, which no case uses, so the comparison below shows that the
        // split has set it.
        QYMLPieceType type = kQYMLTextPiece;
        SString outName, nodePath, sampleText;
        ASSERT_TRUE(QYML::GetCommandPieces(command, type, outName, nodePath, sampleText, false,
                                           SString()))
            << Str(command);
        EXPECT_EQ(int(type), c.type);
        EXPECT_EQ(Str(outName), c.name) << Str(command);
        // Keyword commands have no node path, so there is nothing to compare for them.
        if (c.type != 1) {
            EXPECT_EQ(Str(nodePath), c.path) << Str(command);
        }
        EXPECT_EQ(Str(sampleText), c.sampleText) << Str(command);

        // The same command inside a text breaks into one piece of that type.
        QYML qyml;
        char* broken = nullptr;
        LArray* pieces = nullptr;
        qyml.BreakText(command.Data(), command.Length(), broken, pieces);
        // A wrongly escaped ">" would close the command early and leave a second piece behind.
        ASSERT_EQ(pieces->GetCount(), 1u) << Str(command);
        QYMLPieceInfo piece;
        pieces->FetchItemAt(1, &piece);
        EXPECT_EQ(int(piece.type), c.type);
    }
}

// Asking for a batch command without an identity reports a failed check but still builds the text,
// with "*" and no numbers after it. A piece with a length but no text is reported too and gives an
// empty string.
TEST(QYMLLanguage, InternalErrorsAreReportedAndTheWorkGoesOn)
{
    // The list of reports outlives a single test, so it is emptied before the calls and again at
    // the end.
    TheFailedCheckDouble().reports.clear();
    SString out, keyword("$FIL"), path("A"), statistic("Count"), parameter;
    QYML::ConstructKeyCommand(out, keyword, nullptr, true);
    EXPECT_EQ(Str(out), "<Keyword *:$FIL>");
    QYML::ConstructStatCommand(out, path, statistic, parameter, nullptr, true);
    EXPECT_EQ(Str(out), "<Statistic */A:Count>");
    QYML::ConstructPropCommand(out, path, statistic, nullptr, true);
    EXPECT_EQ(Str(out), "<Property */A:Count>");
    QYMLPieceInfo piece;
    piece.length = 3;
    EXPECT_TRUE(QYML::GetTextPiece(piece, nullptr).IsEmpty());

    std::vector<std::string> expressions;
    for (const auto& r : TheFailedCheckDouble().reports)
        expressions.push_back(r.expression);
    // One report for each of the four calls, in call order: three builders missing the identity,
    // then the missing text.
    EXPECT_EQ(expressions, (std::vector<std::string>{"sampleID", "sampleID", "sampleID", "inText"}));
    TheFailedCheckDouble().reports.clear();
}
