/*
 * Runs one blocking HTTP GET per call on a fresh curl handle and turns the outcome into an OSErr.
 * Get and GetToFile share Perform and differ in the sink they pass; GetText sets up its own
 * transfer, whose body goes to a bounded string. Both routines check the scheme before touching
 * curl, then configure, perform, read the status and free the handle. mLastStatus is reset by each
 * call, so it describes the latest one.
 */
#include "Platform/Framework/UURLTransfer.h"

#include "Platform/Toolbox/MacErrors.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace {

// Claims all bytes as consumed, since curl takes any other count for a write error. Without a
// callback curl would print the body to stdout.
size_t DiscardURLBody(char*, size_t size, size_t count, void*) { return size * count; }

size_t WriteURLBodyToFile(char* data, size_t size, size_t count, void* file)
{
    // fwrite counts items, curl expects bytes. A short write, as on a full disk, makes the counts
    // differ and ends the transfer with an error.
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

template <>
IURLTransferService& ServiceSlot<IURLTransferService>::Default()
{
    static CurlURLTransfer sDefault;
    return sDefault;
}

bool URLHasScheme(const std::string& url, const char* scheme)
{
    const size_t n = std::strlen(scheme);
    // Room for the scheme and "://": "https" needs at least 8 characters.
    if (url.size() < n + 3) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return url.compare(n, 3, "://") == 0;
}

OSErr CurlURLTransfer::Get(const URLGetRequest& request) { return Perform(request, nullptr); }

OSErr CurlURLTransfer::GetToFile(const URLGetRequest& request, const std::string& path)
{
    // Reset here too, because a failed fopen returns before Perform does it.
    mLastStatus = 0;
    // "x": never into a file that is there already.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) return ioErr;
    OSErr err = Perform(request, file);
    // fclose flushes the last buffered bytes, so a write error may first show here; an earlier
    // error is kept.
    if (std::fclose(file) != 0 && err == noErr) err = ioErr;
    // The exclusive open ensures that this call made the file, so a file that was there before is
    // not removed.
    if (err != noErr) std::remove(path.c_str());
    return err;
}

OSErr CurlURLTransfer::Perform(const URLGetRequest& request, std::FILE* sink)
{
    mLastStatus = 0;
    const bool https = URLHasScheme(request.url, "https");
    if (!https && !(mAllowPlainHTTP && URLHasScheme(request.url, "http"))) return paramErr;
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return ioErr;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    // A 302 is therefore the final answer and ends as ioErr below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would disturb other threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    if (sink != nullptr) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteURLBodyToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
        // An error status writes no body.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        // A file may take long; a stalled one does not take forever.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // Less than 1 byte per second for 60 seconds ends the transfer, which matters when
        // timeoutSeconds is 0.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardURLBody);
    }
    if (!request.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
    }
    const CURLcode result = curl_easy_perform(curl);
    // Read even after a failure and before cleanup frees the handle: a 404 refused by
    // CURLOPT_FAILONERROR still shows in LastStatus.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &mLastStatus);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) return ioErr;
    return (mLastStatus >= 200 && mLastStatus < 300) ? OSErr(noErr) : OSErr(ioErr);
}

namespace {
struct URLTextSink {
    std::string* body;
    size_t limit;
    bool overflowed;
};

size_t KeepURLText(char* data, size_t size, size_t count, void* context)
{
    auto* sink = static_cast<URLTextSink*>(context);
    const size_t n = size * count;
    // The whole chunk is refused, not cut: with limit 10 and 8 bytes held, 4 more make 12 and
    // fail, while 2 more fit exactly.
    if (sink->body->size() + n > sink->limit) {
        sink->overflowed = true;
        return 0;  // ends the transfer
    }
    sink->body->append(data, n);
    return n;
}
}  // namespace

OSErr CurlURLTransfer::GetText(const URLGetRequest& request, std::string& outBody, size_t inMaxBytes)
{
    outBody.clear();
    mLastStatus = 0;
    const bool https = URLHasScheme(request.url, "https");
    if (!https && !(mAllowPlainHTTP && URLHasScheme(request.url, "http"))) return paramErr;
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return ioErr;
    URLTextSink sink{&outBody, inMaxBytes, false};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepURLText);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (!request.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
    }
    const CURLcode result = curl_easy_perform(curl);
    // Unlike Perform, the status is read only after a complete transfer, so an overflow leaves
    // LastStatus at 0.
    if (result == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &mLastStatus);
    curl_easy_cleanup(curl);
    const bool ok = result == CURLE_OK && !sink.overflowed && mLastStatus >= 200 && mLastStatus < 300;
    // Drops a partial body, and also the error page of a complete answer outside 2xx.
    if (!ok) outBody.clear();
    return ok ? OSErr(noErr) : OSErr(ioErr);
}
