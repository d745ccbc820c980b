// The sample-side reader of a matrix text: it also makes the sample's
// compensated parameters.
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Platforms/UPlatformWorkspace.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <vector>

namespace {

// The parameter whose name is exactly name (event-number parameter aside).
GParameter* FindCompSpecParm(FSample& sample, const SString& name)
{
    // Looks at parameters of any kind, so it finds sources as well as compensated parameters made
    // earlier. The first match wins, and null means the name is absent.
    for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
        GParameter* p = sample.GetParmNoLoad(i);
        if (p != nullptr && p->Name().IsEqual(name)) return p;
    }
    return nullptr;
}

}  // namespace

// Parses the text, resolves the source parameters, then adds the compensated parameters the sample
// lacks. A parse error returns before the sample is touched.
SInt16 FSample::ParseCompensationSpec(SString& text, SStringArray& rowNames, SStringArray& colNames,
                                      double*& values, SInt32& rows, SInt32& cols, SString& prefix,
                                      SString& suffix, SInt32 matrixID, double*& weights, double*& origin)
{
    SString name;
    // These two go in as null, whereas PreCompensate passes Compensation::Wanted() in values,
    // weights and origin.
    double* original = nullptr;
    double* factors = nullptr;
    const SInt16 err = Compensation::ParseSpecification(text, rowNames, colNames, values, rows, cols, prefix,
                                                        suffix, name, original, weights, origin, factors);
    if (err != noErr) return err;

    // The event-number parameter stays last: out while parameters are added.
    const bool hadEventNumber = RemoveEventNumParm();

    // Lookup tables of a keyword-defined matrix are kept per matrix content.
    SString lookupName(name);
    // Set when the matrix comes from a non-empty keyword, and allows the second lookup by plain
    // name below. The hash appended to lookupName keeps two matrices of the same name but
    // different content apart.
    bool keywordText = false;
    if (matrixID == -1) {
        SString keyword;
        if (HasKeywordDefinedCompMatrix(&keyword, nullptr)) {
            UInt32 hash = 0;
            GetMatrixHashValue(hash);
            lookupName.Append(':');
            lookupName.Append(hash);
            keywordText = !keyword.IsEmpty();
        }
    }

    // The sources are resolved before the first parameter is added, so a missing one leaves no
    // half-made set behind. Output i is built from the parameter named by column i.
    std::vector<GParameter*> sources(size_t(rows), nullptr);
    for (SInt32 i = 0; i < rows; ++i) {
        sources[size_t(i)] = FindCompSpecParm(*this, *colNames[i]);
        if (sources[size_t(i)] != nullptr) continue;
        SString descriptor;
        GetDescriptor(descriptor);
        SString message("Sample ");
        message.Append(descriptor);
        message.Append(" has a compensation specification referring to a missing parameter (");
        message.Append(*colNames[i]);
        message.Append(") and will not be compensated.");
        // The flag limits the message to the first failure; later ones just return the error code.
        if (!kBadCompNotified) {
            kBadCompNotified = true;
            NotifyPlainText(message);
        }
        // Each return after RemoveEventNumParm has to put the event-number parameter back.
        if (hadEventNumber) AddEventNumParm(true);
        return kCompSpecMissingParmErr;
    }

    GenericPreferences* prefs = SamplePreferences();
    const bool transformByDefault =
        prefs != nullptr && prefs->GetPreferenceSource(DT_TransformCompByDefault)->DT_TransformCompByDefault;
    for (SInt32 i = 0; i < rows; ++i) {
        SString parmName(prefix);
        parmName.Append(*rowNames[i]);
        parmName.Append(suffix);
        // An existing parameter of that name is kept, so reading the same matrix again adds no
        // duplicates. A row name repeated within the matrix also yields one parameter.
        if (FindCompSpecParm(*this, parmName) != nullptr) continue;
        GParameter* source = sources[size_t(i)];
        auto* parm = new GParameter(source, nullptr);
        parm->SetKind(kParmCompensated);
        parm->SetName(parmName);
        if (FWorkspace* workspace = GetWorkspace()) {
            IPlatformWorkspace& platform = PlatformWorkspace::Get();
            // The content-specific name is tried first; the plain matrix name is a fallback for
            // keyword matrices.
            if (!platform.AssignCustomLookup(workspace, source, parm, lookupName) && keywordText)
                platform.AssignCustomLookup(workspace, source, parm, name);
        }
        // The default transform is for log parameters that got no lookup above, so it does not
        // replace an assigned one.
        if (!parm->HasCustomLookup() && transformByDefault && parm->IsLog()) SetNewCustomDefaultTransform(parm);
        AddParameter(parm, false);
    }
    if (hadEventNumber) AddEventNumParm(true);
    return noErr;
}
