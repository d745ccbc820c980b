#pragma once
// The workspace window with the application's commands and graph windows,
// for the samples pane's commands that add a platform node to the selected
// population.
#include "App/AppWorkspaceWindows.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Platform/Shell/QyntelAppFixture.h"

#include <vector>

class PlatformNodeCommandFixture : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        mOldCommands = WorkspaceCommandService::Install(&AppWorkspaceCommands());
        // The command opens the node's window: its node tells it when it goes, as in the program.
        mOldWindows = GraphWindowService::Install(&GraphWindows());
    }
    void TearDown() override
    {
        WorkspaceCommandService::Install(mOldCommands);
        QyntelAppFixture::TearDown();
        GraphWindowService::Install(mOldWindows);
    }
    static bool CommandEnabled(FWorkspace* ws, CommandT command)
    {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        ws->PreProcessMenuOptions();
        ws->FindCommandStatus(command, enabled, usesMark, mark, name);
        return enabled;
    }
    // The children of parent of that node kind.
    template <class Node> static std::vector<Node*> NodesOf(FAnalysisNode* parent)
    {
        std::vector<Node*> out;
        for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next())
            if (auto* n = dynamic_cast<Node*>(c)) out.push_back(n);
        return out;
    }

    IWorkspaceCommandService* mOldCommands = nullptr;
    IGraphWindowService* mOldWindows = nullptr;
};
