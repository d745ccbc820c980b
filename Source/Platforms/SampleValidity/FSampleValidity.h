#pragma once
// The validity checks of a sample's data. Minimal form: the entry point the
// sample's 'SmpV' task calls; the checks themselves come later and store
// their results with the sample's SetConsKinChecked, SetConsTrendChecked and
// SetConsERateChecked.
class FSample;

class FSampleValidity {
public:
    // Runs the data-consistency checks of the sample. Until they exist the
    // three results stay as they are (Pending after VerifyValidity(true)).
    static void CheckDataConsistency(FSample* sample);
};
