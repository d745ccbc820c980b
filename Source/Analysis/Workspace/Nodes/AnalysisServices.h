#pragma once
// The analysis tree's answers to what the lower layers ask of it (the gates'
// populations, clone propagation, gate names, time-slice outlines, the QYML
// of samples and referential gates, the populations a sample exports). The lower layers declare the services
// with headless defaults; the analysis nodes install these answers when the
// first one is made, and the program, the test main and the benchmarks
// through InstallClassLibraryServices.
class FAnalysisNode;
class FGate;
class FGateMgr;
class FPopulationNode;
class FSample;
class IExportPopulation;
class IGatePopulationAccess;
class SString;
class IPolygonGateTreeAccess;

// Fills every slot above that nothing fills yet (a dialog or a stand-in
// installed before stays); the first call alone does anything.
void InstallAnalysisServices();

// The population nodes' own answers to the gates.
IGatePopulationAccess& TreePopulationAccess();
IPolygonGateTreeAccess& TreePolygonGateAccess();
// The installed access when it is not the tree's own; null otherwise.
// Population nodes defer to it (stand-ins of tests and benchmarks).
IGatePopulationAccess* ReplacedPopulationAccess();

// The tree's answers behind GateSampleOf and AddGatePopulation.
FSample* TreeGateSampleOf(FAnalysisNode* node, FGateMgr*& mgr);
FPopulationNode* TreeAddGatePopulation(FGate* gate, FAnalysisNode* parent, const SString& name);
// The population nodes' own answers to a sample's export.
IExportPopulation& TreeExportPopulationAnswers();
// The tree's answer behind FEventNumberGate::CreateIndexedGates.
void TreeCreateIndexedGates(FAnalysisNode* node, bool organizeByRow);
