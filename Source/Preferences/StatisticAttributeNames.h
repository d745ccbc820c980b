#pragma once
// The result names of the cell-cycle and proliferation models, shared by
// their platforms (results are matched by name) and the preferences that
// choose which of them go into layout tables. Mac Roman text.
constexpr int kAttributeNameCount = 51;
// Entries 0 to 36 belong to the cell-cycle model, 37 to 50 to proliferation.
constexpr int kFirstProliferationAttribute = 37;
extern const char* const sAttributeNames[kAttributeNameCount];
