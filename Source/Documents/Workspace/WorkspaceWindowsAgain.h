#pragma once
// Windows that show nodes of a workspace without being one node's own (the
// back-gating, cluster and multi-node comparison windows). An undo or redo
// rebuilds the workspace with new nodes; such a window says what opens it
// again on the nodes that take the place of the ones it shows, and the undo
// opens it where it stood, with the nodes' own windows.
#include <functional>
#include <vector>

class FAnalysisNode;
class FWorkspace;
class LWindow;

struct WindowAgain {
    // The nodes the window shows, in its order.
    std::vector<FAnalysisNode*> nodes;
    // Opens a like window on the rebuilt workspace, given the nodes at the
    // places of those nodes, in the same order (null where one is gone);
    // null when none opened.
    std::function<LWindow*(FWorkspace&, const std::vector<FAnalysisNode*>&)> open;
};

class IWorkspaceWindow {
public:
    IWorkspaceWindow(const IWorkspaceWindow&) = delete;
    IWorkspaceWindow& operator=(const IWorkspaceWindow&) = delete;

    // The window while it is open and shown; null once it is closing.
    virtual LWindow* ShownWindow() = 0;
    virtual FWorkspace* ShownWorkspace() = 0;
    // Taken before the workspace and the window go: holds by value all
    // the window needs to open again.
    virtual WindowAgain Again() = 0;

    // Every such window alive, oldest first.
    static const std::vector<IWorkspaceWindow*>& All();

protected:
    IWorkspaceWindow();
    virtual ~IWorkspaceWindow();
};
