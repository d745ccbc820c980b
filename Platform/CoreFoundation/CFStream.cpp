/*
 * Puts a network read stream inside a CoreFoundation object: creation moves the stream from
 * NetReadStream::Create into the wrapper and passes a refusal on as null, while the accessor lends
 * a raw pointer that the wrapper still owns.
 */
#include "Platform/CoreFoundation/CFStream.h"

#include "Platform/CoreFoundation/CFInternal.h"
#include "Platform/Network/NetStreams.h"

#include <memory>

struct QYCFReadStream : QYCFObject {
    explicit QYCFReadStream(std::unique_ptr<NetReadStream> s)
        : QYCFObject(kQYCFTypeIDReadStream), stream(std::move(s))
    {
    }
    std::unique_ptr<NetReadStream> stream;
};

CFReadStreamRef CFReadStreamCreateWithRequest(const NetRequest& request, long& outCode)
{
    std::unique_ptr<NetReadStream> stream = NetReadStream::Create(request, outCode);
    return stream ? new QYCFReadStream(std::move(stream)) : nullptr;
}

NetReadStream* CFReadStreamGetNetStream(CFReadStreamRef stream)
{
    return stream ? stream->stream.get() : nullptr;
}
