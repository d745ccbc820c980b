// Tables: making a table of 500 samples x 30 columns (20 statistics whose
// values are known, 5 keywords, 5 formulas) and its first fill in the table
// window; and refilling a table window of 5,000 rows x 30 columns with 5
// formula columns and 6 summary rows.
//
// Reported: seconds per make-and-first-fill, milliseconds per fill, and
// milliseconds per table text with its rows matched to their samples on the
// main thread (/0) and on the worker pool (/1).
#include "Bench/AppBenchMain.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Tables/FTableMaking.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/Tables/FTableViewer.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisReadContext.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The benchmarks cover the way from a table definition to a filled window. TableBenchWorkspace
// holds samples whose statistics have their values already and writes the matching definition as
// XML, which Make parses and builds into an FTableMade. One benchmark opens a viewer on that
// result, one stops at the made table and swaps the global task controller, and the last skips the
// making and refills a single viewer from generated text. The parameter and kind arrays feed both
// the nodes and the column definitions, so a change to them reaches both sides.
constexpr SInt32 kTableBenchSamples = 500;
constexpr SInt32 kTableBenchFillRows = 5000;
const char* const kTableBenchParameters[] = {"FSC-H", "SSC-H", "FL1-H", "FL2-H", "FL3-H"};
const EStatType kTableBenchKinds[] = {kStat_Mean, kStat_Median, kStat_CV, kStat_SD};

// A statistic node whose value is already known.
void AddKnownStatistic(FWorkspace* workspace, FSampleNode* root, EStatType kind, const char* parameter, double value)
{
    auto* node = new FStatNode(SString(kQyntelStatisticStrings[kind]), root->GetIndent() + 1, kind,
                               SString(parameter), SString(), 0, workspace);
    root->InsertChild(node, false);
    // The value gets in through the node's own XML: the node writes itself out, the value is added
    // to that element as an attribute, and the node reads the element back. No event data is
    // needed for this.
    SXMLElement element;
    node->StreamSelfToXML(&element);
    SString text;
    text.Assign(value, 6);
    element.AddAttribute(XMLAttr_ST_Value, text);
    FAnalysisReadContext context;
    node->StreamSelfFromXML(&element, context);
}

// 500 samples, each with 5 keywords and 20 statistics of known value.
struct TableBenchWorkspace {
    FWorkspace workspace;
    // Null until the constructor has added a sample. TableXML dereferences it to get the sample ID
    // for its columns.
    FSample* first = nullptr;
    TableBenchWorkspace()
    {
        for (SInt32 i = 0; i < kTableBenchSamples; ++i) {
            SString name("Sample ");
            name.Append(i + 1);
            auto* sample = new FSample(&workspace);
            sample->GetInfo().name.Assign(name);
            auto* header = new FFCSHeader;
            header->SetKeywordValue(SString("$FIL"), name);
            header->SetKeywordValue(SString("$TOT"), SString("10000"));
            for (SInt32 k = 1; k <= 5; ++k) {
                SString key("KEY"), value("value ");
                key.Append(k);
                // The step of 7 per sample is larger than the 5 keys, so no two cells share a
                // value: KEY3 of the third sample (i = 2) is "value 17".
                value.Append(i * 7 + k);
                header->SetKeywordValue(key, value);
            }
            sample->SetFCSHeader(header);
            for (const char* p : kTableBenchParameters)
                sample->AddParameter(new GParameter(SString(p), SString(), sample), false);
            // The statistics go directly under this root, with no population between, to agree
            // with the subset "Ungated" in the column definitions.
            auto* root = new FSampleNode(sample, name, &workspace);
            workspace.GetSampleMgr()->Add(sample);
            if (first == nullptr)
                first = sample;
            // Counts the statistics within one sample, kinds outside and parameters inside. For i
            // = 2 the median of FSC-H has n = 5 and the value 100 + 3 + 16.25 = 119.25.
            SInt32 n = 0;
            for (EStatType kind : kTableBenchKinds)
                for (const char* p : kTableBenchParameters)
                    AddKnownStatistic(&workspace, root, kind, p, 100.0 + i * 1.5 + (n++) * 3.25);
        }
    }
    // 5 keywords, 20 statistics, 5 formulas over the statistics.
    std::string TableXML()
    {
        SString id;
        first->GetSampleID().ConvertToString(id);
        const std::string sample = "SampleID=\"" + std::string(id.Data(), size_t(id.Length())) + "\"";
        const std::string formatting = "<Formatting><Specification BasisValue=\"TScore\" comparator=\"NotBetween\" "
                                       "firstValue=\"-2\" secondValue=\"2\" useBold=\"1\"/></Formatting>";
        std::string xml = "<Table name=\"Bench\" iterator=\"Sample\" discriminator=\"\">";
        for (SInt32 k = 1; k <= 5; ++k)
            xml += "<Column keyword=\"KEY" + std::to_string(k) + "\" " + sample + ">" + formatting + "</Column>";
        // Numbers the columns in the same nesting as the nodes: S0 to S4 are means, S5 to S9
        // medians, S10 to S14 CVs and S15 to S19 SDs. The formulas below refer to these names, so
        // the order matters.
        SInt32 n = 0;
        for (EStatType kind : kTableBenchKinds)
            for (const char* p : kTableBenchParameters)
                xml += "<Column name=\"S" + std::to_string(n++) + "\" valueType=\"Statistic\" subset=\"Ungated\" "
                       "statistic=\"" + std::string(kQyntelStatisticStrings[kind]) + "\" parameter=\"" + p + "\" " +
                       sample + ">" + formatting + "</Column>";
        // Formula f combines the mean and the median of one parameter: F2 reads <Column
        // "S2">*2+<Column "S7"[-1]>. The brackets and quotes are written as entities because the
        // expression sits inside an XML attribute.
        for (SInt32 f = 0; f < 5; ++f)
            xml += "<Column name=\"F" + std::to_string(f) + "\" valueType=\"Formula\" expression=\"&lt;Column &quot;S" +
                   std::to_string(f) + "&quot;&gt;*2+&lt;Column &quot;S" + std::to_string(f + 5) +
                   "&quot;[-1]&gt;\" blankInputIsError=\"0\">" + formatting + "</Column>";
        xml += "</Table>";
        return xml;
    }
    // The made table of the definition.
    ETableMakeOutcome Make(const std::string& xml, FTableMade& made)
    {
        // The XML is parsed again on each call, so parsing is part of the time in both benchmarks
        // that use Make. Check the outcome before using what is in made.
        SXMLElement table;
        SString text(xml.c_str());
        table.StreamFrom(text);
        return BuildTableFromDefinition(*workspace.GetTableEditor(), &table, made);
    }
};

void BM_TableMakeAndFirstFill(benchmark::State& state)
{
    TableBenchWorkspace bench;
    const std::string xml = bench.TableXML();
    FTableEditor* editor = bench.workspace.GetTableEditor();
    for (auto _ : state) {
        FTableMade made;
        if (bench.Make(xml, made) != ETableMakeOutcome::kMade) {
            state.SkipWithError("no table");
            break;
        }
        // The handle gets exactly the bytes of the text, without a closing zero. It is passed to
        // the viewer and not disposed of here.
        Handle source = NewHandle(made.text.Length());
        std::memcpy(*source, made.text.Data(), size_t(made.text.Length()));
        auto* viewer = new FTableViewer(source, made.formats, made.hidden, editor, made.name, made.groupName,
                                        made.formulas, made.isStatistic, made.significantFigures, made.summary,
                                        made.valueTypes);
        // Guards the meaning of the result: a pending task would mean that some statistic still
        // had to be calculated, and a wrong row count that the table was not filled as planned.
        // Either one ends the benchmark with an error instead of a misleading time.
        if (viewer->GetTranslator() == nullptr || viewer->GetTranslator()->TaskCount() != 0 ||
            viewer->GetTableRows() != UInt32(kTableBenchSamples)) {
            state.SkipWithError("statistics were not known");
            delete viewer;
            break;
        }
        // Closing the window is left out of the time; only making, opening and the first fill
        // count.
        state.PauseTiming();
        delete viewer;
        state.ResumeTiming();
    }
}
// The fixed count spares the library's search for an iteration number, which would call the
// function again and rebuild all the samples.
BENCHMARK(BM_TableMakeAndFirstFill)->Unit(benchmark::kSecond)->Iterations(3);

MPTaskController& TableBenchPool()
{
    // Created on first use and kept until the process ends, so later calls share the same workers.
    // The /0 case does not reach this call, since both conditionals there evaluate only the chosen
    // side.
    static MPTaskController* sPool = new MPTaskController(true);
    return *sPool;
}

// The table text alone, without the window. range(0): 0 rows matched to
// their samples on the main thread, 1 on the worker pool.
void BM_TableMakeText(benchmark::State& state)
{
    TableBenchWorkspace bench;
    const std::string xml = bench.TableXML();
    MPTaskController* saved = gMPTaskController;
    // A null controller selects the main thread case. The controller is a global, so the old value
    // is put back after the loop; otherwise later benchmarks would run with this setting.
    gMPTaskController = state.range(0) != 0 ? &TableBenchPool() : nullptr;
    for (auto _ : state) {
        FTableMade made;
        benchmark::DoNotOptimize(bench.Make(xml, made));
    }
    gMPTaskController = saved;
    state.counters["workers"] = state.range(0) != 0 ? TableBenchPool().WorkerCount() : 0;
}
// Wall time is used because the CPU time of the main thread would leave out the work done by the
// pool.
BENCHMARK(BM_TableMakeText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A made table of plain values: label, 5 texts, 20 numbers, 5 formula cells.
std::string TableBenchFillText()
{
    // The header and each row have 31 fields, the label and 30 columns, separated by 30 tabs and
    // ended by a carriage return.
    std::string text = "Sample";
    for (SInt32 c = 0; c < 30; ++c)
        text += "\tC" + std::to_string(c);
    text += '\r';
    for (SInt32 r = 0; r < kTableBenchFillRows; ++r) {
        text += "Sample " + std::to_string(r + 1);
        for (SInt32 c = 0; c < 5; ++c)
            text += "\tvalue " + std::to_string((r * 13 + c) % 97);
        // The remainder keeps the whole part below 9973. The first row (r = 0) has (37 + 3039) %
        // 9973 = 3076 at c = 3, written as "3076.3".
        for (SInt32 c = 0; c < 20; ++c)
            text += '\t' + std::to_string(((r + 1) * 37 + c * 1013) % 9973) + "." + std::to_string(c % 10);
        // Only the tabs are written: the formula cells start empty.
        for (SInt32 c = 0; c < 5; ++c)
            text += '\t';
        text += '\r';
    }
    return text;
}

void BM_TableFill(benchmark::State& state)
{
    const std::string source = TableBenchFillText();
    Handle text = NewHandle(Size(source.size()));
    std::memcpy(*text, source.data(), source.size());
    TSArray<FTableColumnFormatSet> formats;
    TSArray<bool> hidden, isStatistic;
    TSArray<long> sigFigs, valueTypes;
    // The index c leaves out the label column: 0 to 4 are keywords, 5 to 24 statistics and 25 to
    // 29 formulas. The types must follow the column order of TableBenchFillText.
    for (SInt32 c = 0; c < 30; ++c) {
        const long type = c < 5 ? kTableValueKeyword : (c < 25 ? kTableValueStatistic : kTableValueFormula);
        valueTypes[c] = type;
        isStatistic[c] = type == kTableValueStatistic;
        sigFigs[c] = 4;
        hidden[c] = false;
    }
    SStringTable formulas;
    for (SInt32 f = 0; f < 5; ++f) {
        // Each formula row holds a column number, an expression and a third text. The number 26 +
        // f is one more than the index c of its formula column above.
        SStringArray* row = formulas[f];
        (*row)[0]->Assign(SInt32(26 + f));
        // For f = 0 the expression is "Column_00005_000000*2+Column_00010_-00001", 41 characters,
        // so 64 bytes leave room for the closing zero.
        char expression[64];
        std::snprintf(expression, sizeof expression, "Column_%05d_000000*2+Column_%05d_-00001", int(5 + f),
                      int(10 + f));
        (*row)[1]->Assign(expression);
        (*row)[2]->Assign("N");
    }
    SString summary("<SummaryStatistics><Statistic type=\"Mean\"/><Statistic type=\"StdDev\"/>"
                    "<Statistic type=\"Median\"/><Statistic type=\"CV\"/><Statistic type=\"Min\"/>"
                    "<Statistic type=\"Max\"/></SummaryStatistics>");
    SString name("Fill"), group;
    auto* viewer = new FTableViewer(text, formats, hidden, nullptr, name, group, formulas, isStatistic, sigFigs,
                                    summary, valueTypes);
    // Checked once before the loop, since a viewer without its rows would give a very short and
    // meaningless fill time.
    if (viewer->GetTableRows() != UInt32(kTableBenchFillRows)) {
        state.SkipWithError("no table window");
        delete viewer;
        return;
    }
    for (auto _ : state)
        viewer->FillTable(false, false);
    delete viewer;
}
BENCHMARK(BM_TableFill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunAppBenchmarks(argc, argv);
}
