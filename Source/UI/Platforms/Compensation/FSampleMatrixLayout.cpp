// A sample's compensation matrix as a table of a layout: QYML property
// commands, so that the table follows later changes of the matrix.
#include "Source/UI/Platforms/Compensation/FSampleMatrixLayout.h"

#include "SClass/ObjectDrawing/ObTable.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"

#include <string>

bool MatrixLayoutText(FSample& sample, SString& text)
{
    text.Clear();
    const SInt32 R = sample.GetCompMatrixNFluors();
    const SInt32 C = sample.GetCompMatrixNDetectors();
    if (R < 2) return false;
    // Commands, not values: the table follows later changes of the matrix.
    SampleIDT id = sample.GetSampleID();
    auto property = [&](const std::string& name) {
        SString path, prop(name.c_str()), command;
        QYML::ConstructPropCommand(command, path, prop, &id, false);
        text.Append(command);
    };
    property("CompensationMatrixName");
    text.Append('\t');
    for (SInt32 k = 1; k <= C; ++k) {
        if (k > 1) text.Append('\t');
        property("CompMatrixDetectorName_" + std::to_string(k));
    }
    text.Append('\r');
    for (SInt32 r = 1; r <= R; ++r) {
        property("CompMatrixFluorName_" + std::to_string(r));
        for (SInt32 k = 1; k <= C; ++k) {
            text.Append('\t');
            property("CompMatrixValue_" + std::to_string(r) + "_" + std::to_string(k));
        }
        text.Append('\r');
    }
    return true;
}

ObTable* CopyMatrixToLayout(FSample& sample, ObDrawView* view)
{
    SString text;
    if (view == nullptr || !MatrixLayoutText(sample, text)) return nullptr;
    return ObTable::CreateTextTable(text, view, Point{50, 50}, true, true, true);
}
