/*
 * Hands copy commands on to the parent window class, and answers a table request by clearing the
 * caller's item pointer and returning false.
 */
#include "Source/Platforms/DNACellCycle/GCCWindow.h"

void GCCWindow::InitializeTable() {}

void GCCWindow::SetRowCount(long) {}

void GCCWindow::SetColumnCount(long) {}

void GCCWindow::AdjustTableToWindow() {}

bool GCCWindow::InstallTable(PicItem*& item)
{
    item = nullptr;
    return false;
}

void GCCWindow::CopyTable() {}

void GCCWindow::CopyText() {}

void GCCWindow::DoCopy(bool alternate) { GParentGraphWindow::DoCopy(alternate); }

void GCCWindow::CopyToVavArer(bool alternate) { GParentGraphWindow::CopyToVavArer(alternate); }
