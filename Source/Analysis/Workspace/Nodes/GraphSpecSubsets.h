#pragma once
// The graph of a new population, made from the analysis tree.
class FAnalysisNode;
class GraphSpec;

// settings becomes a copy of the graph of node (the new population's parent),
// moved 30 pixels down and right, with the graph type and new axes the
// preferences ask for subsets: axes not yet used by this graph or by any
// graph an ancestor's gate was drawn on. Nothing more when node has no
// graph.
void CreateNewSubsetGSpec(GraphSpec& settings, FAnalysisNode* node);
