/*
 * Runs a table of t-SNE settings row by row through the window's loop and writes the movies.
 * tSNEStartBatch reads the table and fills run.batch; the loop then calls tSNEApplyBatchRow before
 * it sets up the engine and tSNEEndBatchRun after a finished run is drawn, which moves to the next
 * row. Neighbouring rows with the same movie name form a group, whose frame lists wait in
 * run.batch beside their grid positions until the group ends. Table row 0 is the header, so runs
 * count from row 1.
 */
#include "Source/UI/TSNE/tSNEBatchHooks.h"

#include "Platform/Framework/UFileDialogService.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/UFilesInUse.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/SMovie/SMovieWindow.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/TSNE/tSNEBatch.h"
#include "Source/Data/TSNE/tSNEDisplay.h"
#include "Source/UI/TSNE/tSNEDialog.h"
#include "Source/UI/TSNE/tSNEDisplayHooks.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <memory>
#include <string>
#include <sys/stat.h>

// ---- movie files ---------------------------------------------------------------------------------

bool tSNESaveBatchMovie(PicList* frames, const SString& movieName, const FSSpec& folder)
{
    // Ownership is taken at once, so each early return below deletes the list; release() at the
    // end passes it on.
    std::unique_ptr<PicList> list(frames);
    if (list == nullptr || list->GetCount() == 0) return false;
    std::string fileName;
    const std::string folderPath = FSSpecPath(folder);
    if (!tSNEMovieFileName(movieName, fileName)) {
        NotifyPlainText(SString("The movie name \"").Append(movieName).Append("\" cannot be used as a file name."));
        return false;
    }
    if (!SafeNameStaysInFolder(folderPath, fileName)) {
        Notify(kMovieSaveFailedNotice, "");   // the folder is gone
        return false;
    }
    const std::string path = folderPath + "/" + fileName;
    FSSpec target{};
    const OSErr made = FSPathMakeFSSpec(path, &target);
    // fnfErr only says that no such file exists yet, the usual case for a new movie.
    if (made != noErr && made != fnfErr) {
        Notify(kMovieSaveFailedNotice, "");
        return false;
    }
    // A sample's data file of that name is never offered for replacing.
    if (RefuseFileInUse(target)) return false;
    struct stat existing;
    // lstat looks at the name itself and does not follow a symbolic link, so a link whose target
    // is gone still brings up the question.
    if (::lstat(path.c_str(), &existing) == 0) {
        SString question("A file named \"");
        question.Append(movieName).Append(".mov\" already exists in the movies' folder.  Replace it?");
        if (!ConfirmPlainText(question, "Replace", "Keep")) return false;
    }
    return tSNEShowAndSaveMovie(list.release(), &target) == noErr;
}

// ---- hooks ----------------------------------------------------------------------------------------

namespace {

void SetCheckBoxOn(LStdCheckBox* box)
{
    if (box != nullptr) box->SetValue(1);
}

// The pane's type picks the overload: decimal fields take a float, plain edit fields an integer. A
// null pane is skipped.
void SetField(SDecimalNumberField* field, float value)
{
    if (field != nullptr) field->SetValue(value);
}

void SetField(LEditField* field, SInt32 value)
{
    if (field != nullptr) field->SetValue(value);
}

// The sibling population of that name, or null.
FPopulationNode* FindSibling(const tSNERun& run, const SString& name)
{
    // The search starts at the parent's first child. The result is null without a node, parent or
    // child, and also when the match is not a population.
    FAnalysisNode* parent = run.node != nullptr ? run.node->Parent(0) : nullptr;
    FAnalysisNode* first = parent != nullptr ? parent->Child(0) : nullptr;
    return first != nullptr ? dynamic_cast<FPopulationNode*>(first->FindByName(name)) : nullptr;
}

// Items 1 to 6 are not parameters. In a menu of 9 items ParameterItems returns the texts of 7, 8
// and 9, so its index i stands for item 7 + i.
constexpr SInt32 kFirstParameterItem = 7;

SStringArray ParameterItems(SPopupMenu* menu)
{
    SStringArray items;
    const SInt32 count = menu != nullptr ? SInt32(menu->GetCount()) : 0;
    for (SInt32 i = kFirstParameterItem; i <= count; ++i) {
        SString text;
        menu->GetMenuItemText(SInt16(i), text);
        items.InsertItemAt(items.GetCount(), text);
    }
    return items;
}

// Marks the parameter items whose names are selected, clears the others.
void MarkSelection(SPopupMenu* menu, const SStringArray& selection)
{
    const SStringArray items = ParameterItems(menu);
    for (SInt32 i = 0; i < items.GetCount(); ++i) {
        // The item's text is turned into the parameter name first, because the selection holds
        // names; case is ignored in the match.
        const SString name = tSNEMenuItemName(*items[i]);
        bool chosen = false;
        for (SInt32 k = 0; k < selection.GetCount() && !chosen; ++k) chosen = selection[k]->IsEqualCaseless(name);
        menu->SetItemMark(SInt16(kFirstParameterItem + i), chosen ? ktSNEOverlayMark : 0);
    }
}

// The row's cells over the settings (blank cells keep theirs).
void ReadRowSettings(const SStringTable& table, SInt32 row, const SStringArray& pairBases, tSNESettings& s)
{
    const SString base = tSNERunCell(table, row, kRunColBase);
    if (!base.IsBlank()) s.parmBase = base;
    SInt32 n = 0;
    if (tSNERunLong(table, row, kRunColIterations, n)) s.maxIter = n;
    // The value is kept at 1 or more because the run loop takes the counter modulo iterUpdate; a
    // cell of 0 gives 1.
    if (tSNERunLong(table, row, kRunColUpdate, n)) s.iterUpdate = n > 1 ? n : 1;
    const SString start = tSNERunCell(table, row, kRunColStart);
    if (!start.IsBlank()) tSNERunStart(start, pairBases, s.initItem, s.randSeed);
    // The column table below holds float pointers, so these two go through float copies and are
    // written back afterwards.
    float perplexity = float(s.perplexity), theta = float(s.theta);
    const std::pair<SInt32, float*> columns[] = {
        {kRunColPerplexity, &perplexity}, {kRunColTheta, &theta},       {kRunColLieIter, &s.lieIter},
        {kRunColLieFactor, &s.lieFactor}, {kRunColMomIter, &s.momIter}, {kRunColMomStart, &s.momStart},
        {kRunColMomFinal, &s.momFinal},   {kRunColEta, &s.eta},
    };
    for (const auto& [column, value] : columns) tSNERunFloat(table, row, column, *value);
    s.perplexity = perplexity;
    s.theta = theta;
}

// The fields show the settings a row gave.
void ShowRowSettings(tSNERun& run)
{
    // The window reads its settings from the panes on every turn. Without this the old field
    // contents would replace the row's values on the next turn.
    const tSNESettings& s = run.settings;
    tSNEPanes& ui = run.ui;
    if (ui.parmBase != nullptr) ui.parmBase->SetDescriptor(s.parmBase.PStr());
    SetField(ui.maxIter, s.maxIter);
    SetField(ui.iterUpdate, float(s.iterUpdate));
    SetField(ui.randSeed, s.randSeed);
    if (ui.initMenu != nullptr) ui.initMenu->SetValue(s.initItem);
    SetField(ui.perplexity, float(s.perplexity));
    SetField(ui.theta, float(s.theta));
    SetField(ui.lieIter, s.lieIter);
    SetField(ui.lieFactor, s.lieFactor);
    SetField(ui.momIter, s.momIter);
    SetField(ui.momStart, s.momStart);
    SetField(ui.momFinal, s.momFinal);
    SetField(ui.eta, s.eta);
}

// Saves the stored runs of a group as its movie.
void SaveStoredGroup(tSNEBatchState& b, const SString& name)
{
    if (b.movies.GetCount() > 0) tSNESaveBatchMovie(tSNEComposeGridMovie(b.movies, b.columns, b.rows), name, b.output);
}

}  // namespace

void tSNEStartBatch(tSNERun& run)
{
    FSSpec file{};
    Handle h = ReadHandleFromTextFile(&file);
    // Nothing has been changed yet, so leaving here or at the folder question keeps the window as
    // it was.
    if (h == nullptr) return;
    const SString text(h);
    DisposeHandle(h);
    SStringTable table;
    tSNEReadRunTable(text, table);
    if (table.GetNRows() < 2) return;   // a header and no run
    FSSpec folder{};
    if (!FileDialogService::Get().AskChooseFolder("Movies of the runs", "Choose the folder for the movies.", folder))
        return;
    tSNEDiscardBatch(run);
    run.batch.table = table;
    run.batch.output = folder;
    // The boxes are set as well as the settings, since the loop reads the boxes again before the
    // first row is set up.
    SetCheckBoxOn(run.ui.makeMovie);
    SetCheckBoxOn(run.ui.annoMovie);
    SetCheckBoxOn(run.ui.fullLegend);
    run.settings.makeMovie = run.settings.annoMovie = run.settings.fullLegend = true;
    // Only the state is set here; the next turn of the loop does the set-up. Counter -1 asks for
    // the "Starting" caption, and row 1 is the first after the header.
    run.state = ktSNEStarting;
    run.batch.active = true;
    run.counter = -1;
    run.batch.row = 1;
}

bool tSNEApplyBatchRow(tSNERun& run)
{
    tSNEBatchState& b = run.batch;
    // Stored runs wait for the rows of their name; rows skipped since may
    // have been those, so the group ends before a run of another name.
    const SString group = tSNERunCell(b.table, b.row, kRunColMovie);
    // Each turn either returns or moves past a refused row, so the loop ends at the table's end at
    // the latest.
    while (b.active && b.row < b.table.GetNRows()) {
        const SInt32 row = b.row;
        SString commands = tSNERunCell(b.table, row, kRunColCommands);
        SString value;
        FPopulationNode* population = run.node;
        SString sibling;
        const bool switching = Has_tSNE_Command(commands, "Switch", sibling);
        if (switching) population = FindSibling(run, sibling);

        // The row is checked whole before anything of it is applied.
        tSNESettings settings = run.settings;
        // The row is read into local copies, which reach run only after validation has passed.
        ReadRowSettings(b.table, row, run.pairBases, settings);
        SStringArray selection = run.selected;
        tSNERunSelection(b.table, row, ParameterItems(run.ui.parmsMenu), selection);
        SInt32 count = run.count;
        // The sibling's own event count is needed, because validation compares it with the
        // neighbours the perplexity asks for.
        if (population != nullptr && population != run.node)
            count = population->ComputePopulationGates() ? population->Count(true) : 0;
        SString problem;
        const bool valid = tSNEValidateSettings(settings, selection.GetCount(), count, problem);

        if (population == nullptr) {
            // No such sibling ends the batch; a valid row still sets its run
            // up, which then waits at iteration 0.
            NotifyPlainText(SString("Could not find a sibling of the original node named ").Append(sibling));
            b.active = false;
            // The window's loop turns a finished state whose counter is below the maximum into a
            // paused one, which is how this run comes to wait.
            run.state = ktSNEFinished;
            SaveStoredGroup(b, group);
            population = run.node;
            if (!valid) return false;
        } else if (!valid) {
            SString message("Row ");
            message.Append(row).Append(" of the run table is skipped: ").Append(problem);
            NotifyPlainText(message);
            ++b.row;
            continue;
        }
        // group is the name at the row where this call began. If row 3 of movie A was stored, row
        // 4 of A is refused and row 5 is of movie B, A is saved here before B runs.
        if (!tSNERunCell(b.table, row, kRunColMovie).IsEqual(group)) SaveStoredGroup(b, group);
        // This comes before the switch, so it recalculates the population used so far and not the
        // sibling.
        if (Has_tSNE_Command(commands, "Recalc", value) && run.node != nullptr) {
            run.node->InvalidateData(false);
            run.node->Recalculate(false);
        }
        if (population != run.node) tSNESwitchPopulation(run, population);
        run.settings = settings;
        ShowRowSettings(run);
        run.selected = selection;
        if (run.ui.parmsMenu != nullptr) MarkSelection(run.ui.parmsMenu, selection);
        return true;
    }
    b.active = false;
    run.state = ktSNEFinished;
    SaveStoredGroup(b, group);
    return false;
}

void tSNEEndBatchRun(tSNERun& run)
{
    tSNEBatchState& b = run.batch;
    if (!b.active || run.state != ktSNEFinished) return;
    const SInt32 row = b.row;
    SString commands = tSNERunCell(b.table, row, kRunColCommands);
    SString value;
    if (Has_tSNE_Command(commands, "Del", value))
        DeletetSNEParameters(value, run.sample, run.ui.parmsMenu, run.selected, run.parmsExist, run.outParms);

    const SString name = tSNERunCell(b.table, row, kRunColMovie);
    // Only the next row's name is looked at. Whether that row can run is found out later, in
    // tSNEApplyBatchRow.
    const bool continues = row + 1 < b.table.GetNRows() && tSNERunCell(b.table, row + 1, kRunColMovie).IsEqual(name);
    // A run that makes up a whole group by itself is not stored; its movie is saved directly
    // below.
    if (run.movie != nullptr && (continues || b.movies.GetCount() > 0)) {
        // A run without a usable position takes the next column of row 1.
        SInt32 column = b.movies.GetCount(), gridRow = 0;
        // Positions count from 0: the third stored run without a position gets column 2 of grid
        // row 0.
        if (Has_tSNE_Command(commands, "Pos", value)) tSNERunPosition(value, column, gridRow);
        // Indexing at the count appends. The three lists must stay equally long, since entry i of
        // each describes the same run.
        b.movies[b.movies.GetCount()] = run.movie;
        b.columns[b.columns.GetCount()] = column;
        b.rows[b.rows.GetCount()] = gridRow;
        // The batch owns the list from here, and tSNEDiscardBatch would delete it; a pointer left
        // in run.movie would lead to a second deletion.
        run.movie = nullptr;
    }
    // A group ends here: its stored runs, or this run alone, make its movie.
    if (!continues && (b.movies.GetCount() > 0 || run.movie != nullptr)) {
        PicList* frames = b.movies.GetCount() > 0 ? tSNEComposeGridMovie(b.movies, b.columns, b.rows) : run.movie;
        // tSNESaveBatchMovie deletes its list whether or not the file is written, so the run must
        // let go of it first.
        run.movie = nullptr;
        tSNESaveBatchMovie(frames, name, b.output);
    }

    ++b.row;
    // With a header and 3 runs the table has 4 rows: after row 3 the index is 4 and the batch
    // ends, leaving the state finished.
    if (b.row < b.table.GetNRows()) {
        run.state = ktSNEStarting;
        run.counter = -1;
    } else {
        b.active = false;
    }
}

void tSNEBatchCounterText(const tSNERun& run, SString& text)
{
    // At iteration 150 of row 2 in a table of 6 rows the text is "150 (2/5)"; the header is not
    // counted.
    text.Clear();
    text.Append(run.counter);
    text.Append(" (").Append(run.batch.row).Append('/').Append(run.batch.table.GetNRows() - 1).Append(')');
}

void tSNEDiscardBatch(tSNERun& run)
{
    tSNEBatchState& b = run.batch;
    b.active = false;
    // Stored lists are owned by the batch, so they are deleted before the pointers are dropped.
    for (SInt32 i = 0; i < b.movies.GetCount(); ++i) delete b.movies[i];
    b.movies.TrimTo(0);
    b.columns.TrimTo(0);
    b.rows.TrimTo(0);
}
