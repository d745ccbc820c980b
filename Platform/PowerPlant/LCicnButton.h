#pragma once
// The colour-icon button: a picture button whose two pictures are colour
// icons. Icons here are all the small colour art of Resources/icns, so it
// is the picture button under its own class ID.
#include "Platform/PowerPlant/LButton.h"

class LCicnButton : public LButton {
public:
    enum { class_ID = 'cicn' };
    using LButton::LButton;
};
