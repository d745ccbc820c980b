#pragma once
// A row-major table of plain items in one growable array: item (r, c) is
// element [r x columns + c].
#include "SClass/ListsAndIterators/TSArray.h"

template <class T>
class T2DSArray : public TSArray<T> {
public:
    explicit T2DSArray(SInt32 columns = 1) : fColumns(columns) {}

    // Zero-filled rows x columns items (existing items are kept in place).
    void SetSize(SInt32 rows, SInt32 columns)
    {
        fColumns = columns;
        const SInt32 n = rows * columns;
        if (n < this->GetCount())
            this->TrimTo(n);
        else if (n > 0)
            (void)(*this)[n - 1];
    }

    SInt32 GetColumns() const { return fColumns; }
    SInt32 GetRows() const { return fColumns > 0 ? this->GetCount() / fColumns : 0; }

    T& At(SInt32 row, SInt32 column) { return this->GetData()[row * fColumns + column]; }
    const T& At(SInt32 row, SInt32 column) const { return this->GetData()[row * fColumns + column]; }

private:
    SInt32 fColumns;
};
