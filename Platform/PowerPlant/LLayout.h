#pragma once
// Layout descriptions: the readable text form of window and dialog layouts
// under Resources/PPob/ (see Resources/README.md). The reader turns a file
// into a tree of objects; each one is handed to its class's constructor
// through an LLayoutStream.
#include "Platform/Framework/LStream.h"
#include "Platform/PowerPlant/PP_Types.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct LLayoutObject {
    ClassIDT classID = 0;
    SInt32 line = 0;                              // where it starts in the file
    std::map<std::string, std::string> attributes; // raw values (strings unquoted, UTF-8)
    std::vector<LLayoutObject> children;

    Boolean Has(const char* inKey) const { return attributes.count(inKey) != 0; }
    // Numbers accept decimal, 0x hex and 'four' codes; a bad value throws.
    SInt32 GetNumber(const char* inKey, SInt32 inDefault) const;
    // Lists of numbers separated by commas ("10,20,100,16").
    std::vector<SInt32> GetNumbers(const char* inKey) const;
    // Text converted to Mac Roman.
    std::string GetText(const char* inKey, std::string_view inDefault = {}) const;
    std::string GetWord(const char* inKey, std::string_view inDefault = {}) const;
    PaneIDT GetPaneID() const { return GetNumber("id", 0); }
};

struct LLayoutFile {
    ResType resType = 'PPob';
    ResIDT resID = 0;
    LLayoutObject root;
};

// Parses the text form; errors throw LException(paramErr) (the message
// names the line through the failed-check service's text is not needed).
LLayoutFile ParseLayoutText(std::string_view inText);

// The stream a class's layout constructor receives: it carries the object
// and holds no bytes.
class LLayoutStream : public LStream {
public:
    explicit LLayoutStream(const LLayoutObject& inObject) : mObject(inObject) {}
    ExceptionCode PutBytes(const void*, SInt32& ioByteCount) override;
    ExceptionCode GetBytes(void*, SInt32& ioByteCount) override;
    const LLayoutObject& Object() const { return mObject; }
    // The object of a layout stream; throws for any other stream.
    static const LLayoutObject& ObjectOf(LStream* inStream);

private:
    const LLayoutObject& mObject;
};
