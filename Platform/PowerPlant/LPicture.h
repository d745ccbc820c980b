#pragma once
// A pane that draws a picture (PICT bytes), scaled to its frame. Layout key
// pict: the number of an embedded picture "PICT/<number>.pict".
#include "Platform/PowerPlant/LView.h"

#include <string>

class LPicture : public LView {
public:
    enum { class_ID = 'pict' };
    LPicture(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    explicit LPicture(LStream* inStream);

    // The picture's bytes (a PICT without the 512-byte file header).
    void SetPictureData(const std::string& inBytes);
    const std::string& GetPictureData() const { return mPicture; }
    ResIDT GetPictureID() const { return mPictureID; }

protected:
    void DrawSelf() override;
    std::string mPicture;
    ResIDT mPictureID = 0;
};
