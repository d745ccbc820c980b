#pragma once
// A separator line: a grey line along the middle of its frame, across the
// longer side (horizontal when the frame is wider than tall).
#include "Platform/PowerPlant/LPane.h"

class LSeparatorLine : public LPane {
public:
    enum { class_ID = 'sepl' };
    explicit LSeparatorLine(const SPaneInfo& inPaneInfo);
    explicit LSeparatorLine(LStream* inStream);
    Boolean IsHorizontal() const { return mFrameSize.width > mFrameSize.height; }

protected:
    void DrawSelf() override;
};
