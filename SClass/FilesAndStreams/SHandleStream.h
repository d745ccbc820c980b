#pragma once
// A stream over one memory handle with the format version: the carrier of
// the older binary forms (drawing objects, layout items, graph
// specifications, polygon gates, table and layout records) and the scanner
// of text files loaded into memory. Binary values are big-endian.
//
// A binary read that finds the data short raises -19; every write raises
// its error. Only the text scanners, which look at a bounded window after
// the marker, deliver short results at the end of the data.
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SVersionedObject.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/Strings/SString.h"

class ScalePointSet;

// Text mode in which every string written is followed by a TAB.
constexpr SInt16 kHandleStreamTabMode = 2;

class SHandleStream : public LHandleStream, public SVersionedObject {
public:
    SHandleStream();
    explicit SHandleStream(Handle inHandle);   // takes ownership
    ~SHandleStream() override;

    SInt16 GetMode() const { return fMode; }
    void SetMode(SInt16 inMode) { fMode = inMode; }

    // Marker
    virtual bool MoreData();
    virtual void BumpMarker(SInt32 inDelta);
    virtual void Reset();

    // Binary writers
    virtual void Put(Handle inHandle);   // count (-1 for none) and bytes
    virtual void Put(char inValue);
    virtual void Put(unsigned char inValue);
    virtual void Put(signed char inValue);
    virtual void Put(SInt32 inValue);
    virtual void Put(SInt16 inValue);
    virtual void Put(float inValue);
    virtual void Put(bool inValue);
    virtual void Put(RGBColor inColor);
    virtual void PutLong(UInt32 inValue);
    virtual void PutLong(SInt32 inValue);
    virtual void PutShort(UInt16 inValue);
    virtual void PutRect(const Rect& inRect);
    virtual void PutPoint(const Point& inPoint);
    virtual void Put(LineStyleT inStyle);
    virtual void PutScalePointSet(const ScalePointSet& inSet);
    virtual void PutByte(unsigned char inValue);
    virtual void PutLongArray(const SInt32* inValues, SInt32 inCount);

    // Text writers (a TAB follows each string in the tab mode)
    virtual void Put(const Point& inPoint);   // "( h, v )"
    virtual void Put(const Rect& inRect);     // "( left, top, right, bottom )"
    virtual void Put(const FSSpec& inSpec);   // "[ volume directory name ]"
    virtual void Put(const unsigned char* inPString);
    virtual void Put(const char* inCString);
    virtual void Put(const SString& inString);
    virtual void PutAscii(SInt32 inValue);
    virtual void PutAscii(float inValue, SInt32 inDigits);

    // Binary readers
    virtual void GetByte(unsigned char& outValue);
    virtual void GetFloat(float& outValue);
    virtual void Get(signed char& outValue);
    virtual void Get(RGBColor& outColor);
    virtual void Get(LineStyleT& outStyle);
    virtual void GetRect(Rect& outRect);
    virtual void GetPoint(Point& outPoint);
    virtual void GetLong(UInt32& outValue);
    virtual void GetLong(SInt32& outValue);
    virtual void GetShort(UInt16& outValue);
    virtual void GetShort(SInt16& outValue);
    virtual void Get(bool& outValue);
    virtual void GetLongArray(SInt32* outValues, SInt32 inCount);
    virtual void GetFloatArray(float* outValues, SInt32 inCount);

    // Text readers
    virtual void Get(char& outValue);   // the next byte that is not white space
    virtual void Get(Point& outPoint);
    virtual void Get(Rect& outRect);
    virtual void Get(FSSpec& outSpec);
    virtual SInt32 GetBlock(char* outCString, char inStart, char inEnd, SInt16 inMaxLen);
    virtual SInt32 GetBlock(unsigned char* outPString, char inStart, char inEnd, SInt16 inMaxLen);
    virtual void Get(unsigned char* outPString, const char* inDelimiters, SInt16 inMaxLen);
    virtual void Get(char* outCString, const char* inDelimiters, SInt16 inMaxLen);
    virtual void GetTilDelim(unsigned char* outPString, char& outDelimiter);
    virtual void GetTilWhitespace(unsigned char* outPString);
    virtual SInt32 LocateDelimStr(const char* inText);
    virtual void GetLine(unsigned char* outPString);
    virtual void GetLineCRorLF(unsigned char* outPString);
    virtual void GetLine(char* outCString);   // at most 255 characters and a NUL
    virtual void GetLineCR(unsigned char* outPString);

protected:
    void PutText(const void* inText, SInt32 inCount);
    SInt32 ReadWindow(unsigned char* outWindow, SInt32 inSize);

    SInt16 fMode;
};
