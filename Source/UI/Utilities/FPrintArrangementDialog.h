#pragma once
// The print arrangement dialog (layout 4700) as FPrint::GetArrangementSettings
// reaches it (PrintArrangementDialog), installed at start-up.

void InstallPrintArrangementDialog();
