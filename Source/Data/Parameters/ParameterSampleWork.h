#pragma once
// What a parameter asks of the sample it belongs to: its event count, the
// preferences and lookup tables of its workspace, the sample's keywords that
// set up a parameter as read and describe it when written. The samples answer
// in the default (Source/Data/Sample/SampleParameterWork.cpp), which sits
// above this folder.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class FSample;
class GParameter;
class GenericPreferences;
class SLockableObject;
class SString;

class IParameterSampleWork {
public:
    virtual ~IParameterSampleWork() = default;

    virtual SInt32 EventCount(FSample& sample) = 0;
    // The preferences the sample follows (its workspace's, else the
    // application's), and those of its workspace alone (null without one).
    virtual GenericPreferences* SamplePreferences(FSample& sample) = 0;
    virtual GenericPreferences* WorkspacePreferences(FSample& sample) = 0;
    // When the sample's workspace was made; 0 without one.
    virtual UInt32 WorkspaceTime(FSample& sample) = 0;
    virtual SLockableObject* Lockable(FSample& sample) = 0;
    virtual GParameter* FindParameter(FSample& sample, const SString& name) = 0;
    // The workspace's custom table of that index over range channels; false
    // without a workspace or such a table.
    virtual bool CustomTable(FSample& sample, SInt32 range, SInt32 table, double*& values, SInt32& stride,
                             UInt64& serial) = 0;

    // The sample's display choice for the parameter (0 none, 1 linear, 2
    // log) and its flags for which wide parameters are shown on a log scale.
    virtual SInt16 DisplayPreference(FSample& sample, GParameter& parameter) = 0;
    virtual UInt32 LogConversionFlags(FSample& sample) = 0;
    // The range the sample's keywords state for the parameter; false when
    // they state none.
    virtual bool StatedRange(FSample& sample, GParameter& parameter, double& range) = 0;

    // Setting up a parameter as read, from its sample's keywords.
    virtual void ReconfigureAttributes(GParameter& parameter, bool customTransform, bool adjustGain,
                                       SInt32 matrixIndex) = 0;
    // The parameter's keywords in an FCS TEXT segment.
    virtual void CreateFCSInfo(GParameter& parameter, char delimiter, SInt16 n, SString& text, bool floatOutput,
                               FSample* sample) = 0;
};
using ParameterSampleWork = ServiceSlot<IParameterSampleWork>;
// Declared here so that a unity batch holding an asker before the answerer
// does not instantiate the primary template first.
template <>
IParameterSampleWork& ServiceSlot<IParameterSampleWork>::Default();
