/*
 * Supplies the headless dialogs as the service slot's default.
 */
#include "Source/Data/Platforms/Calibration/UCalibrationDialogs.h"

template <>
ICalibrationDialogs& ServiceSlot<ICalibrationDialogs>::Default()
{
    static HeadlessCalibrationDialogs sDefault;
    return sDefault;
}
