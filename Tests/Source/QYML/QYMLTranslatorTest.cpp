// The QYML translator: parse modes, tasks for statistics not yet known,
// the output in piece order, the final assembly with formulas, and the
// ways a translator stops and goes away. Command pieces are evaluated by a
// stand-in here, so that only the translator's own work is under test.
#include "Source/Analysis/QYML/QYML.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keywords give "K", properties "P"; a statistic is found when its command
// characters are in known, computed from computable (or known), and fails
// when listed in failing.
class FakeQYML : public QYML {
public:
    // The flag lies in the test, outside the object, so it can still be read once the translator
    // has gone.
    ~FakeQYML() override
    {
        if (deleted)
            *deleted = true;
    }

    // Keys in these containers are the command's characters without the angle brackets, such as
    // "Statistic /A:Count".
    std::map<std::string, std::string> known;
    std::map<std::string, std::string> computable;
    std::set<std::string> failing;
    // Runs inside a computation, before its result is decided, so a test can act on the translator
    // while its task is still under way.
    std::function<void()> duringCompute;
    int computations = 0;
    bool* deleted = nullptr;

protected:
    bool ParseKeyToOutput(QYMLPieceInfo& piece, SInt32 n) override { return Write(piece, n, "K"); }
    bool ParsePropToOutput(QYMLPieceInfo& piece, SInt32 n) override { return Write(piece, n, "P"); }
    // A miss writes nothing and returns false, which leaves it to the parse mode what becomes of
    // the piece.
    bool FindStatToOutput(QYMLPieceInfo& piece, SInt32 n) override
    {
        auto it = known.find(Str(GetTextPiece(piece)));
        return it != known.end() && Write(piece, n, it->second);
    }
    bool ParseStatToOutput(QYMLPieceInfo& piece, SInt32 n) override
    {
        // Counted before anything can fail, so failed computations are included.
        ++computations;
        const std::string command = Str(GetTextPiece(piece));
        if (duringCompute)
            duringCompute();
        if (failing.count(command))
            return false;
        // A command in neither map gives "?", which makes a forgotten entry visible in the text.
        std::string value = "?";
        if (auto c = computable.find(command); c != computable.end())
            value = c->second;
        else if (auto k = known.find(command); k != known.end())
            value = k->second;
        return Write(piece, n, value);
    }

private:
    bool Write(QYMLPieceInfo& piece, SInt32 n, const std::string& value)
    {
        SString result(value.data(), static_cast<SInt32>(value.size()));
        // The text translation has to come before the output, since the output records the
        // characters as they are at that moment.
        TranslateResult(result);
        OutputPieceResult(piece, n, result);
        return true;
    }
};

// The two vectors stay in step: results holds the error code for a task error and 0 for other
// messages, so results[0] belongs to messages[0].
struct Heard : LListener {
    void ListenToMessage(MessageT message, void* parameter) override
    {
        messages.push_back(message);
        // The parameter is read as a number for the error message alone; for other messages its
        // type is not assumed.
        results.push_back(message == msg_QYMLTaskError ? *static_cast<SInt32*>(parameter) : 0);
    }
    std::vector<MessageT> messages;
    std::vector<SInt32> results;
};

class QYMLTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheFailedCheckDouble().reports.clear();
        // The manager in use is remembered before a new one is made, so each test starts with an
        // empty queue and the old manager returns afterwards.
        saved = gTaskManager;
        manager = new TaskManager;
    }
    void TearDown() override
    {
        delete manager;
        gTaskManager = saved;
        TheFailedCheckDouble().reports.clear();
    }

    static void Break(QYML& qyml, const std::string& text)
    {
        char* broken = nullptr;
        LArray* pieces = nullptr;
        qyml.BreakText(text.data(), static_cast<SInt32>(text.size()), broken, pieces);
    }
    // Listens to the translator, breaks text and parses it queueing tasks.
    static void Start(QYML& qyml, Heard& heard, const std::string& text)
    {
        // The listener joins before the break and the parse, so no message sent during either is
        // missed.
        qyml.AddListener(&heard);
        Break(qyml, text);
        qyml.ParseText(kQYMLQueueTasks, 500, nullptr);
    }
    // The caller owns the returned block and disposes of it. The block has one byte more than the
    // text for the closing zero: "10,20" comes in 6 bytes, hence the size less one.
    static std::string Current(QYML& qyml, const char* placeholder, UInt8* state = nullptr)
    {
        char* text = nullptr;
        UInt8 s = qyml.GetCurrentText(text, placeholder);
        std::string out(text, static_cast<size_t>(GetPtrSize(text) - 1));
        EXPECT_EQ(text[out.size()], 0);
        DisposePtr(text);
        if (state)
            *state = s;
        return out;
    }
    static std::string Parsed(QYML& qyml)
    {
        char* text = nullptr;
        SInt32 length = -1;
        // Until the text is complete, the call must reset both outputs, to null and 0; the values
        // set above would show if it did not. Unlike the current text, the parsed text is not
        // disposed of here.
        if (qyml.GetParsedText(text, length) != QYML::kParsedComplete) {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(length, 0);
            return "<not complete>";
        }
        return std::string(text, static_cast<size_t>(length));
    }

    TaskManager* manager = nullptr;
    TaskManager* saved = nullptr;
};

// Breaks into seven pieces, four plain and three commands; just the statistic for New is not known
// at parse time.
constexpr const char* kMixed = "a<Keyword k>b<Statistic /P:Known>c<Statistic /P:New>d";

void Prepare(FakeQYML& qyml)
{
    qyml.known["Statistic /P:Known"] = "1";
    qyml.computable["Statistic /P:New"] = "2";
}

}  // namespace

TEST_F(QYMLTranslatorTest, EachModeTreatsAStatisticNotYetKnownItsOwnWay)
{
    // Queueing leaves one task for the unknown statistic, while refreshing makes one for each of
    // the seven pieces and computes the known statistic again, hence 2 computations and six 'QYts'
    // before the 'QYtx'. The guess and the placeholder are complete at once but report unresolved,
    // since no real value was found.
    const struct {
        QYMLMode mode;
        SInt32 tasks;
        bool resolved;
        UInt8 state;
        const char* now;    // current text, "?" for pieces without result
        const char* final;  // parsed text once the tasks have run
        int computations;
        std::vector<MessageT> messages;
    } cases[] = {
        {kQYMLQueueTasks, 1, false, QYML::kParsedParsing, "aKb1c?d", "aKb1c2d", 1, {'QYtx'}},
        {kQYMLComputeNow, 0, true, QYML::kParsedComplete, "aKb1c2d", "aKb1c2d", 1, {}},
        {kQYMLGuess, 0, false, QYML::kParsedComplete, "aKb1c-1.234e-03d", "aKb1c-1.234e-03d", 0, {}},
        {kQYMLPlaceholder, 0, false, QYML::kParsedComplete, "aKb1cd", "aKb1cd", 0, {}},
        {kQYMLRefreshAll, 7, true, QYML::kParsedParsing, "aKb1c?d", "aKb1c2d", 2,
         {'QYts', 'QYts', 'QYts', 'QYts', 'QYts', 'QYts', 'QYtx'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        FakeQYML qyml;
        Prepare(qyml);
        Heard heard;
        qyml.AddListener(&heard);
        Break(qyml, kMixed);
        // Starts as the opposite of the expected answer, so the check fails if the parse does not
        // set it.
        bool resolved = !c.resolved;
        qyml.ParseText(c.mode, 500, &resolved);
        EXPECT_EQ(resolved, c.resolved);
        EXPECT_EQ(qyml.TaskCount(), c.tasks);
        EXPECT_EQ(manager->TaskCount(), c.tasks);
        EXPECT_EQ(qyml.ParsedState(), c.state);
        // Read before the tasks run, so this shows the gaps that the queued statistics still
        // leave.
        EXPECT_EQ(Current(qyml, "?"), c.now);
        manager->DoTasks(false);
        EXPECT_EQ(qyml.ParsedState(), QYML::kParsedComplete);
        EXPECT_EQ(Parsed(qyml), c.final);
        EXPECT_EQ(qyml.computations, c.computations);
        EXPECT_EQ(heard.messages, c.messages);
    }
}

TEST_F(QYMLTranslatorTest, TextWithoutStatisticsIsCompleteAtOnceAndSaysNothing)
{
    // Without a statistic there is nothing to wait for, so these four modes must agree. Refreshing
    // is not among them, because it queues tasks for plain pieces as well.
    for (QYMLMode mode : {kQYMLQueueTasks, kQYMLComputeNow, kQYMLGuess, kQYMLPlaceholder}) {
        FakeQYML qyml;
        Heard heard;
        qyml.AddListener(&heard);
        Break(qyml, "x <Keyword k> <Property /A:Path>");
        bool resolved = false;
        qyml.ParseText(mode, 500, &resolved);
        EXPECT_TRUE(resolved);
        EXPECT_EQ(qyml.ParsedState(), QYML::kParsedComplete);
        EXPECT_EQ(Parsed(qyml), "x K P");
        manager->DoTasks(false);
        EXPECT_TRUE(heard.messages.empty());
    }
    // An empty text is complete and empty.
    FakeQYML empty;
    // Zero length still needs a break and a parse, and ends in the complete state with an empty
    // text, not in a failure.
    Break(empty, "");
    empty.ParseText(kQYMLQueueTasks, 500, nullptr);
    EXPECT_EQ(Parsed(empty), "");
}

TEST_F(QYMLTranslatorTest, ResultsArriveInTaskOrderAndTheTextKeepsPieceOrder)
{
    FakeQYML qyml;
    qyml.computable = {{"Statistic /A:Count", "10"}, {"Statistic /B:Count", "20"}};
    Heard heard;
    Start(qyml, heard, "<Statistic /A:Count>,<Statistic /B:Count>");
    ASSERT_EQ(qyml.TaskCount(), 2);

    // Passing true runs a single task, which lets the test look at the state in between; false
    // runs the queue until it is empty.
    manager->DoTasks(true);
    EXPECT_EQ(heard.messages, (std::vector<MessageT>{'QYts'}));
    UInt8 state = 9;
    // The current text may be read half done, with the placeholder in each gap, while the parsed
    // text is refused until the last result is in.
    EXPECT_EQ(Current(qyml, "...", &state), "10,...");
    EXPECT_EQ(state, QYML::kParsedParsing);
    EXPECT_EQ(Parsed(qyml), "<not complete>");

    manager->DoTasks(true);
    // The last task sends 'QYtx' in place of 'QYts', so a listener hears one message for each task
    // and not an extra one at the end.
    EXPECT_EQ(heard.messages, (std::vector<MessageT>{'QYts', 'QYtx'}));
    EXPECT_EQ(Current(qyml, "...", &state), "10,20");
    EXPECT_EQ(state, QYML::kParsedComplete);
    EXPECT_EQ(Parsed(qyml), "10,20");

    Handle h = nullptr;
    EXPECT_EQ(qyml.GetCurrentText(h, ""), QYML::kParsedComplete);
    ASSERT_NE(h, nullptr);
    // The handle form has no closing zero, so its size is the text length itself. The caller
    // disposes of the handle.
    EXPECT_EQ(std::string(*h, static_cast<size_t>(GetHandleSize(h))), "10,20");
    DisposeHandle(h);
}

TEST_F(QYMLTranslatorTest, AFailedStatisticIsReportedAndLeavesItsPieceEmpty)
{
    FakeQYML qyml;
    qyml.failing.insert("Statistic /A:CV");
    qyml.computable["Statistic /B:CV"] = "3.5";
    Heard heard;
    Start(qyml, heard, "[<Statistic /A:CV>][<Statistic /B:CV>]");
    manager->DoTasks(false);
    // The failure is announced with 'QYer' instead of 'QYts' and does not hold up the rest: the
    // second statistic still completes the text.
    EXPECT_EQ(heard.messages, (std::vector<MessageT>{'QYer', 'QYtx'}));
    EXPECT_EQ(heard.results[0], kTaskFailed);
    EXPECT_EQ(Parsed(qyml), "[][3.5]");
}

TEST_F(QYMLTranslatorTest, FormulasAreEvaluatedInTheJoinedTextWithTheApplicationsFigures)
{
    // Both globals are saved because the test points them at preferences that live only as long as
    // this function.
    GenericPreferences* savedPrefs = gPrefsMgr;
    Preferences* savedWide = gApplicationPreferences;
    auto prefs = std::make_unique<GenericPreferences>();
    prefs->AllPreferencesDefined();
    Preferences::SetApplicationWidePreferences(prefs.get());
    gPrefsMgr = prefs.get();

    // Formulas are worked out after the results are joined in: {{<Statistic /A:Count>*2}} first
    // becomes {{42*2}} and then 84. The significant figures shape the result, so 2/3 gives 0.67
    // with two and 0.6667 with four. An opening without its close stays plain text.
    const struct {
        SInt32 sigFigs;
        const char* text;
        const char* expected;
    } cases[] = {
        {3, "a{{1+2}}b", "a3b"},
        {3, "{{<Statistic /A:Count>*2}} events", "84 events"},
        {2, "{{2/3}}", "0.67"},
        {4, "{{2/3}}", "0.6667"},
        {3, "<Keyword x>{{\"<Keyword y>\"}}", "KK"},
        {3, "no formula {{", "no formula {{"},
    };
    for (const auto& c : cases) {
        // Set before the parse, since a text without open statistics is assembled, formulas
        // included, within that call.
        prefs->SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = c.sigFigs;
        FakeQYML qyml;
        qyml.computable["Statistic /A:Count"] = "42";
        Break(qyml, c.text);
        qyml.ParseText(kQYMLQueueTasks, 500, nullptr);
        manager->DoTasks(false);
        EXPECT_EQ(Parsed(qyml), c.expected) << c.text;
    }

    // The globals must be put back before prefs goes out of scope, or they would point to freed
    // preferences.
    gPrefsMgr = savedPrefs;
    Preferences::SetApplicationWidePreferences(savedWide);
}

TEST_F(QYMLTranslatorTest, LongResultsGrowTheOutputWithoutLosingEarlierOnes)
{
    FakeQYML qyml;
    std::string text, expected;
    for (int i = 0; i < 60; ++i) {
        std::string command = "Statistic /P" + std::to_string(i) + ":Count";
        // The lengths rise and fall: 0 for the first, 289 for i = 17, then 6 for i = 18. Empty,
        // long and short results thus follow each other, and the changing letter shows a result
        // that lands in the wrong piece.
        std::string value(static_cast<size_t>(i * 17 % 300), char('a' + i % 26));
        qyml.known[command] = value;
        text += "|<" + command + ">";
        expected += "|" + value;
    }
    Break(qyml, text);
    qyml.ParseText(kQYMLQueueTasks, 500, nullptr);
    // No tasks are run first, because each statistic is known and is written during the parse.
    EXPECT_EQ(Parsed(qyml), expected);
}

TEST_F(QYMLTranslatorTest, TheGuessGoesThroughTheTextTranslationButPlainTextDoesNot)
{
    FakeQYML qyml;
    SStringTable table;
    // One row with two cells, the text to find and its replacement.
    table.ParseTextToTable(SString("e-03\tE-3"), "\r", "\t");
    qyml.SetTextTranslation(table);
    Break(qyml, "e-03 <Statistic /A:Mean>");
    qyml.ParseText(kQYMLGuess, 500, nullptr);
    // The guess -1.234e-03 passes through the table and becomes -1.234E-3, while the same
    // characters in the plain piece stay as typed.
    EXPECT_EQ(Parsed(qyml), "e-03 -1.234E-3");
}

TEST_F(QYMLTranslatorTest, ParsingTwiceAfterOneBreakIsReported)
{
    FakeQYML qyml;
    Break(qyml, "text");
    qyml.ParseText(kQYMLQueueTasks, 500, nullptr);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    // A parse uses up the break before it: the flag has to be invalid on entry, and only a new
    // break sets it back.
    qyml.ParseText(kQYMLQueueTasks, 500, nullptr);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "fParsedTextFlag == Invalid");

    // A new break makes it parseable again.
    TheFailedCheckDouble().reports.clear();
    Break(qyml, "again");
    qyml.ParseText(kQYMLQueueTasks, 500, nullptr);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(Parsed(qyml), "again");
}

TEST_F(QYMLTranslatorTest, BreakingAgainDropsTheTasksOfTheOldText)
{
    FakeQYML qyml;
    qyml.computable["Statistic /A:Count"] = "1";
    Heard heard;
    Start(qyml, heard, "<Statistic /A:Count>");
    ASSERT_EQ(manager->TaskCount(), 1);
    Break(qyml, "new");
    // Tasks name their piece by number, so one left over from the old text would write into
    // whatever piece has that number now. The break therefore empties the queue before any parse.
    EXPECT_EQ(manager->TaskCount(), 0);
    EXPECT_EQ(qyml.TaskCount(), 0);
    qyml.ParseText(kQYMLQueueTasks, 500, nullptr);
    manager->DoTasks(false);
    EXPECT_EQ(qyml.computations, 0);
    EXPECT_TRUE(heard.messages.empty());
    EXPECT_EQ(Parsed(qyml), "new");
}

TEST_F(QYMLTranslatorTest, AReleasedTranslatorGivesNothingAndItsTasksDoNoWork)
{
    FakeQYML qyml;
    qyml.computable["Statistic /A:Count"] = "1";
    Heard heard;
    Start(qyml, heard, "x<Statistic /A:Count>");
    // Called while the task is still queued. The pieces go, but the task stays with the manager
    // and has to find out for itself that there is nothing left to do.
    qyml.ReleaseMemory();
    UInt8 state = 9;
    EXPECT_EQ(Current(qyml, "?", &state), "");
    EXPECT_EQ(state, QYML::kParsedInvalid);
    manager->DoTasks(false);
    EXPECT_EQ(qyml.computations, 0);
    // The task still ends with the closing message although it computed nothing, so a listener
    // that waits for the end is released. The text stays unavailable all the same.
    EXPECT_EQ(heard.messages, (std::vector<MessageT>{'QYtx'}));
    EXPECT_EQ(Parsed(qyml), "<not complete>");
    EXPECT_EQ(qyml.Pieces(), nullptr);
}

TEST_F(QYMLTranslatorTest, ASelfDeletingTranslatorGoesAfterItsLastTaskSilently)
{
    bool deleted = false;
    // Made with new because it deletes itself; the test must not touch the pointer after the last
    // task and relies on the outside flag instead.
    auto* qyml = new FakeQYML;
    qyml->deleted = &deleted;
    qyml->computable["Statistic /A:Count"] = "1";
    qyml->computable["Statistic /B:Count"] = "2";
    Heard heard;
    qyml->AddListener(&heard);
    Break(*qyml, "<Statistic /A:Count><Statistic /B:Count>");
    bool resolved = true;
    qyml->ParseText(kQYMLSelfDeleting, 500, &resolved);
    // Unresolved tells the caller that tasks remain and that the translator will live on until
    // they are done.
    EXPECT_FALSE(resolved);
    manager->DoTasks(true);
    // Still alive after the first of two tasks, since the second one needs it.
    EXPECT_FALSE(deleted);
    EXPECT_EQ(heard.messages, (std::vector<MessageT>{'QYts'}));
    manager->DoTasks(true);
    EXPECT_TRUE(deleted);
    // No 'QYtx': only the broadcaster's own farewell.
    EXPECT_EQ(heard.messages, (std::vector<MessageT>{'QYts', msg_BroadcasterDied}));
}

TEST_F(QYMLTranslatorTest, DeleteNeverFreesTheTranslatorUnderItsRunningTask)
{
    // Delete from inside the translator's own task: alive until the task
    // has finished, then gone, with its other queued task doing no work.
    bool deleted = false;
    auto* qyml = new FakeQYML;
    qyml->deleted = &deleted;
    Heard heard;
    qyml->AddListener(&heard);
    bool aliveAfterDelete = false;
    qyml->duringCompute = [&] {
        // Limits the call to the first computation, so a second computation would not ask for the
        // deletion again.
        if (qyml->computations == 1) {
            qyml->Delete();
            // Reads the test's own flag and not the object, so the answer holds even if the
            // translator had been freed too early.
            aliveAfterDelete = !deleted;
        }
    };
    qyml->computable = {{"Statistic /A:Count", "1"}, {"Statistic /B:Count", "2"}};
    Break(*qyml, "<Statistic /A:Count><Statistic /B:Count>");
    qyml->ParseText(kQYMLQueueTasks, 500, nullptr);
    manager->DoTasks(true);
    EXPECT_TRUE(aliveAfterDelete);
    EXPECT_FALSE(deleted);
    // The pointer may be used here because the check above has shown that the translator still
    // exists: its second task is queued, and it has merely been stopped.
    EXPECT_TRUE(qyml->IsStopped());
    manager->DoTasks(true);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(manager->TaskCount(), 0);
    // A stopped translator sends neither results nor a completion, so the farewell is the sole
    // message, although its first task ran to the end.
    EXPECT_EQ(heard.messages, (std::vector<MessageT>{msg_BroadcasterDied}));
}

TEST_F(QYMLTranslatorTest, DeleteOutsideATaskTakesTheQueuedTasksAlong)
{
    for (bool withTasks : {false, true}) {
        bool deleted = false;
        auto* qyml = new FakeQYML;
        qyml->deleted = &deleted;
        qyml->computable["Statistic /A:Count"] = "1";
        // The same statistic twice makes two tasks, so equal commands are not merged and the
        // deletion has more than one task to remove.
        Break(*qyml, withTasks ? "<Statistic /A:Count><Statistic /A:Count>" : "plain");
        qyml->ParseText(kQYMLQueueTasks, 500, nullptr);
        EXPECT_EQ(manager->TaskCount(), withTasks ? 2 : 0);
        // No task is running, so the object goes within this call, whether or not tasks are
        // queued.
        qyml->Delete();
        EXPECT_TRUE(deleted);
        EXPECT_EQ(manager->TaskCount(), 0);
        manager->DoTasks(false);  // nothing left that could reach the freed object
    }
}

TEST_F(QYMLTranslatorTest, TasksAnswerTheManagersQuestionsAboutTheirPieces)
{
    FakeQYML qyml;
    FSample sample;
    Break(qyml, "t<Statistic /A:Count><Keyword k>");
    QYMLPieceInfo piece;
    qyml.Pieces()->FetchItemAt(2, &piece);
    // The fetched piece is a copy, so the sample reaches the translator only when the piece is
    // stored again below.
    piece.sample = &sample;
    qyml.Pieces()->SetItemAt(2, &piece);

    // The code is the piece number counted from one: 1 is the plain text, 2 the statistic, 3 the
    // keyword. 0 and 4 lie outside the three pieces and get the answer for events not loaded, with
    // no sample. Only the statistic depends on its sample's data, so it alone passes on that
    // sample's status.
    const struct {
        UInt32 code;
        SInt32 weight;
        size_t samples;
    } cases[] = {
        {0, kTaskEventsNotLoaded, 0},
        {1, kTaskNeedsNoEvents, 0},
        {2, sample.DataStatus(), 1},
        {3, kTaskNeedsNoEvents, 0},
        {4, kTaskEventsNotLoaded, 0},
    };
    for (const auto& c : cases) {
        TaskInput input{c.code, nullptr};
        EXPECT_EQ(qyml.SampleLoaded(input), c.weight) << c.code;
        TSArray<FSample*> samples;
        // Appends the samples the task needs; the array is new for each case so that counts do not
        // add up.
        qyml.ExecutorSamples(input, samples);
        ASSERT_EQ(static_cast<size_t>(samples.GetCount()), c.samples) << c.code;
        if (c.samples) {
            EXPECT_EQ(samples[0], &sample);
        }
    }
}

TEST_F(QYMLTranslatorTest, LongTextsShowTheirProgressUnderTheirTaskTitle)
{
    // Many short pieces and one long piece are separate ways for a text to be long, and each has
    // to report progress. The first makes 160 pieces that give two characters per pair, so 160 in
    // all.
    for (bool manyPieces : {false, true}) {
        // Cleared in each round, or the ticks of the first text would satisfy the checks for the
        // second.
        TheProgressDouble().Reset();
        FakeQYML qyml;
        std::string text;
        if (manyPieces) {
            for (int i = 0; i < 80; ++i)
                text += "x<Keyword k>";
        } else {
            text.assign(5000, 'a');
        }
        Break(qyml, text);
        qyml.ParseText(kQYMLQueueTasks, 500, nullptr);
        EXPECT_EQ(Parsed(qyml).size(), manyPieces ? 160u : 5000u);

        const auto& ticks = TheProgressDouble().ticks;
        ASSERT_FALSE(ticks.empty()) << manyPieces;
        float last = 0.0f;
        for (const auto& t : ticks) {
            // Progress may stand still but not go back, even where breaking, parsing and joining
            // follow one another.
            EXPECT_GE(t.fraction, last);
            EXPECT_LE(t.fraction, 1.0f);
            last = t.fraction;
        }
        // The last tick must come close to the end, which rules out a report that stops after an
        // early step.
        EXPECT_GT(last, 0.9f) << manyPieces;
        const auto& titles = TheProgressDouble().titles;
        EXPECT_NE(std::find(titles.begin(), titles.end(), "Parsing QYML string"), titles.end());
    }
}
