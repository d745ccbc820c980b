#include "SClass/ListsAndIterators/Range32T.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"

constinit const Range32T Range32T::sUndefined(0, -1);
constinit const Range32T Range32T::sAll(0, 0x7FFFFFFF);
constinit const Domain32T Domain32T::sAll(Range32T(0, 0x7FFFFFFF), Range32T(0, 0x7FFFFFFF));
constinit const Domain32T Domain32T::sUndefined(Range32T(0, -1), Range32T(0, -1));

void Range32T::SetLength(SInt32 len)
{
    if (len < 0)
        Throw_(paramErr);
    length = (len == 0) ? kEmptyLength : len;
}
