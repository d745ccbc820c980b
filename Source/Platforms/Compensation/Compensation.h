#pragma once
// The static numeric routines of compensation that the biexponential
// transform builds on.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

// The standard transform of compensated parameters, and the keyword that
// names a compensation matrix.
extern const SString kGeneralCompTransformGain1Offset1;   // "GeneralCompensationTransform_Gain1_Offset1"
extern const SString kQY_CompensationName;                // "QY_CompMatrixName"

class Compensation {
public:
    // The root x in (0, a) of 2 ln x + b x + b a - 2 ln a: the exponent of the
    // negative branch whose curvature vanishes at zero. a when b is 0.
    static double LogRoot(double a, double b);
    // Fills v[first .. end - 1] geometrically from v[first] towards x, x being
    // the value one place beyond the end.
    static void LogInterpolate(double* v, SInt32 first, SInt32 end, double x);
};
