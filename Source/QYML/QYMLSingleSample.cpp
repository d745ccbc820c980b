/*
 * Clears the result and returns false, leaving the source text untouched.
 */
#include "Source/QYML/QYMLSingleSample.h"

bool QYMLSingleSample::Evaluate(SString&, SString& result, bool)
{
    result.Clear();
    return false;
}
