#pragma once
// The graph windows that graph nodes open: installs the service that makes
// GGraphWindow windows and answers the nodes' questions about them.
class IGraphWindowService;

IGraphWindowService& GraphWindows();
// Makes GraphWindows() the nodes' graph-window service.
void InstallGraphWindowService();
