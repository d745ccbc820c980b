#pragma once
// Converts between a fraction of an axis (0 to 1) and a scale value of one
// named parameter of a sample. The parameter is found by name on every call,
// so the converter survives the sample replacing its parameter objects.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/ScaleConversion.h"
#include "SClass/Strings/SString.h"

class FSample;

class FScaleConverter : public ScaleConversion {
public:
    FScaleConverter(const SString& name, FSample* inSample);
    ~FScaleConverter() override;
    FScaleConverter(const FScaleConverter&) = delete;
    FScaleConverter& operator=(const FScaleConverter&) = delete;

    void Convert(float& scale, float& fraction, bool toScale) override;

    FSample* GetSample() const { return fParentSample; }
    void GetParmName(SString& out) const { out.Assign(reinterpret_cast<const char*>(fParmName + 1), fParmName[0]); }

private:
    FSample* fParentSample;
    Str255 fParmName;
};
