#pragma once
// A growable two-dimensional array in one handle, row-major: cell (r, c) lies
// at r * allocated columns + c. New cells are zero.
#include "Platform/Toolbox/MacTypes.h"

#include <type_traits>

class SBaseMatrix {
public:
    static constexpr SInt32 NextNewElement = -9876;

    SBaseMatrix();
    SBaseMatrix(const SBaseMatrix&) = delete;
    SBaseMatrix& operator=(const SBaseMatrix&) = delete;
    virtual ~SBaseMatrix();

    virtual void Clear();
    virtual bool CompareValue(void* a, void* b) = 0;
    // Grows the allocation to at least rows x columns, keeping every cell.
    virtual void ExpandTo(SInt32 rows, SInt32 columns);

    void Initialize(SInt32 rows, SInt32 columns, SInt32 itemSize);
    // Address of a cell, growing the matrix when needed.
    void* GetPointerTo(SInt32 row, SInt32 column);
    // Removes up to n columns starting at first from every used row.
    void DeleteColumns(SInt32 first, SInt32 n);

    SInt32 GetItemSize() const { return fItemSize; }
    SInt32 GetUsedRows() const { return fUsedRows; }
    SInt32 GetUsedColumns() const { return fUsedColumns; }
    SInt32 GetAllocatedRows() const { return fAllocatedRows; }
    SInt32 GetAllocatedColumns() const { return fAllocatedColumns; }
    Handle GetDataHandle() const { return fData; }
    void* GetStorage() const { return fData ? static_cast<void*>(*fData) : nullptr; }

protected:
    SInt32 fItemSize;
    SInt32 fUsedRows;
    SInt32 fUsedColumns;
    SInt32 fAllocatedRows;
    SInt32 fAllocatedColumns;
    Handle fData;
};

template <class T>
class SMatrix;

// One row of a matrix, for m[row][column]; reaches cells through the
// matrix's growth rules.
template <class T>
class SMatrixVector {
public:
    SMatrixVector(SMatrix<T>& m, SInt32 row) : mMatrix(m), mRow(row) {}
    T& operator[](SInt32 column) { return mMatrix.Cell(mRow, column); }

private:
    SMatrix<T>& mMatrix;
    SInt32 mRow;
};

template <class T>
class SMatrix : public SBaseMatrix {
    static_assert(std::is_trivially_copyable_v<T>, "SMatrix cells must be plain data");

public:
    SMatrix(SInt32 rows = 0, SInt32 columns = 0) { Initialize(rows, columns, sizeof(T)); }

    T& Cell(SInt32 row, SInt32 column) { return *static_cast<T*>(GetPointerTo(row, column)); }
    SMatrixVector<T> operator[](SInt32 row) { return SMatrixVector<T>(*this, row); }
    // The cells, with the allocated column count as the row stride.
    T* GetData() const { return static_cast<T*>(GetStorage()); }

    bool CompareValue(void* a, void* b) override
    {
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    }
};
