/*
 * Exports the selected outline nodes that belong to a sample. ExportData first narrows the
 * selection to sample and population nodes, and the number left decides the route: none does
 * nothing, one is handed to its sample, and several go through a folder prompt and then a loop
 * that writes one file for each node. In that loop a population's gate mask is held just for the
 * time its file is written.
 */
#include "Source/Workspace/TwistWidgets/TwistWidget.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Gates/GateMaskManager.h"
#include "Source/Platforms/Calibration/UNameQuestionService.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleWrite.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

// Both lists are emptied, so a caller that reuses its arrays sees no entries from another pane.
void TwistWidget::GetDimensionList(SStringArray& names, SStringArray& labels)
{
    names.Clear();
    labels.Clear();
}

void TwistWidget::ExportData(SStringArray& parameters, bool headerRow, bool keywords,
                             char* delimiter, char* lineEnd, unsigned char format,
                             SInt32 eventCount, bool keepUncompensated, SStringArray& extra)
{
    TSArray<FAnalysisNode*> selected;
    GetSelectedNodes(selected);
    // Only sample and population rows hold events.
    TSArray<FAnalysisNode*> nodes;
    for (SInt32 i = 0; i < selected.GetCount(); ++i) {
        FAnalysisNode* node = selected[i];
        if (node == nullptr || node->ParentSample() == nullptr) continue;
        if (dynamic_cast<FSampleNode*>(node) == nullptr && dynamic_cast<FPopulationNode*>(node) == nullptr)
            continue;
        nodes.InsertItem(nodes.GetCount(), node);
    }
    if (nodes.GetCount() == 0) return;
    if (nodes.GetCount() == 1) {
        FAnalysisNode* node = nodes[0];
        // ExportSingleNode takes lineEnd before delimiter, while WriteTheFile below takes
        // delimiter first. Both are char*, so the compiler does not notice a swap.
        node->ParentSample()->ExportSingleNode(parameters, headerRow, keywords, lineEnd, delimiter,
                                               eventCount, dynamic_cast<FPopulationNode*>(node),
                                               format, keepUncompensated, extra);
        return;
    }

    SString folderName;
    if (!NameQuestionService::Get().Ask(SString("Enter the name of new folder"),
                                        SString("Exported Data"), folderName))
        return;
    FSSpec folder;
    if (FSample::MakeExportFolder(folderName, folder) == 0) return;

    SAnimationCursor cursor(0, 0, 0, kExportingDataTitle);
    for (SInt32 i = 0; i < nodes.GetCount(); ++i) {
        // The fraction counts finished nodes: with four nodes it runs 0, 0.25, 0.5, 0.75. Breaking
        // off leaves the files already written in the folder.
        if (cursor.DoTick(float(i) / float(nodes.GetCount()))) break;
        FAnalysisNode* node = nodes[i];
        FSample* sample = node->ParentSample();
        FPopulationNode* population = dynamic_cast<FPopulationNode*>(node);
        SString name;
        sample->MakeExportFilename(name, population, format, extra);
        std::string safe;
        if (!MakeSafeFileNameMacRoman(name, safe)) continue;
        // The name is made unique when the export task creates the file.
        FSSpec file;
        const std::string folderPath = FSSpecPath(folder);
        if (!SafeNameStaysInFolder(folderPath, safe)) continue;
        FSPathMakeFSSpec(folderPath + "/" + safe, &file);
        // A mask of -1 stands for the whole sample; it is passed on to WriteTheFile but must not
        // be released.
        const SInt32 mask = population != nullptr ? population->GetFullMask() : -1;
        try {
            sample->WriteTheFile(file, parameters, headerRow, keywords, delimiter, lineEnd,
                                 eventCount, mask, format, keepUncompensated);
        } catch (...) {
            // The mask is given back on both ways out, here before the exception travels on and
            // below after a normal write.
            if (mask >= 0) GMM_ReleaseMask(mask);
            throw;
        }
        if (mask >= 0) GMM_ReleaseMask(mask);
    }
}
