#pragma once
// A sample's compensation matrix as a table of a layout.
class ObDrawView;
class FSample;
class ObTable;
class SString;

// The sample's assigned matrix as a table text of property commands (the
// name, detector names, then a row of fluorochrome name and values per row);
// false without a matrix of 2 rows or more.
bool MatrixLayoutText(FSample& sample, SString& text);
// That text put into the layout view as a table; null without a view or a
// matrix.
ObTable* CopyMatrixToLayout(FSample& sample, ObDrawView* view);
