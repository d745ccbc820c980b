#pragma once
// Every service double (DataServiceDoubles.h explains them): those of the
// data layer and below, of the analysis layer and of the workspace.
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/WorkspaceServiceDoubles.h"
