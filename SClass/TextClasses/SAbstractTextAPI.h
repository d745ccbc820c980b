#pragma once
// What any text pane offers, whatever its kind: selection, insertion,
// replacement, appending and contents. A text pane mixes it in and supplies
// the primitives; the rest is built on them here.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/Range32T.h"

class SAbstractTextAPI {
public:
    virtual ~SAbstractTextAPI() = default;

    virtual void SetSelectionRange(const Range32T& inRange);
    virtual void GetSelectionRange(Range32T& outRange) const = 0;
    virtual void SetSelect(long inStart, long inEnd) = 0;
    virtual Boolean AnySelected() const;
    virtual void SelectAll();
    virtual void SelectStart();
    virtual void SelectEnd();
    // A new block with the selected bytes; the caller owns it.
    virtual Handle GetSelectionContents();
    virtual void ScrollToSelection() = 0;
    virtual void VScroll(long inPixels) = 0;
    // Replaces the selection by the bytes.
    virtual void Insert(char* inData, unsigned long inLength) = 0;
    virtual void Insert(char** inHandle) = 0;
    virtual void Set(char* inData, unsigned long inLength);
    virtual void Set(char** inHandle);
    virtual void Append(char* inData, unsigned long inLength);
    virtual void Append(char** inHandle);
    // The pane's own text block, lent: the caller must not free it.
    virtual Handle GetTextHandle() = 0;
    // The first 255 bytes as a length-prefixed string.
    virtual unsigned char* GetDescriptor(unsigned char* outPascal);
    virtual SInt32 TextLength();
    virtual void Delete() = 0;
    virtual void Clear();
};
