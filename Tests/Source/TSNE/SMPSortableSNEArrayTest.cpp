/*
 * Checks the sort of SMPSortableSNEArray against std::sort on columns of many shapes and lengths,
 * with no pool, with an idle pool and with several workers. Each test first puts its own pool into
 * the global gMPTaskController for one scope, then fills an array through PSortFill. The first
 * test goes through SortAll; the other two set fSortCount and fAvailableTasks by hand and call
 * SMPQuickSort directly. After a direct call, posted pieces may still be running, so the
 * long-column test waits on the array's task list before it reads the data.
 */
#include "Source/Data/TSNE/SMPSortableSNEArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Installs a pool of the given number of workers (0: none, -1: no pool at
// all) as the program's pool for the scope.
class PSortPoolScope {
public:
    // kDoMultiProcessing is saved too, although nothing here sets it directly, so a change made
    // while the scope lives ends with it.
    explicit PSortPoolScope(SInt32 workers)
        : fSaved(gMPTaskController), fSavedDoMP(kDoMultiProcessing)
    {
        // -1 leaves fPool null, so the global becomes null as well; 0 gives a controller that
        // exists but is never initialized.
        if (workers >= 0) {
            fPool = std::make_unique<MPTaskController>(false);
            if (workers > 0)
                fPool->Initialize(true, workers);
        }
        gMPTaskController = fPool.get();
    }
    ~PSortPoolScope()
    {
        // The global is pointed back before the pool is destroyed, so it does not refer to a
        // deleted controller at any moment.
        gMPTaskController = fSaved;
        fPool.reset();
        kDoMultiProcessing = fSavedDoMP;
    }

private:
    MPTaskController* fSaved;
    UInt8 fSavedDoMP;
    std::unique_ptr<MPTaskController> fPool;
};

struct PSortInput {
    std::string name;
    std::vector<float> values;
};

std::vector<PSortInput> PSortInputs()
{
    // The seed is fixed, and all inputs draw from this one generator in turn. Adding or moving an
    // input therefore changes the values of those after it.
    std::mt19937 rng(20);
    std::uniform_real_distribution<float> uni(-1000.0f, 1000.0f);
    auto random = [&](size_t n) {
        std::vector<float> v(n);
        for (float& x : v) x = uni(rng);
        return v;
    };
    std::vector<PSortInput> in;
    in.push_back({"empty", {}});
    in.push_back({"one", {3.5f}});
    in.push_back({"two reversed", {2.0f, -1.0f}});
    std::vector<float> sorted = random(120000);
    std::sort(sorted.begin(), sorted.end());
    in.push_back({"already sorted", sorted});
    in.push_back({"reversed", std::vector<float>(sorted.rbegin(), sorted.rend())});
    std::vector<float> dups(300000);
    // Four distinct values over 300000 places, so about 75000 copies of each have to pass through
    // the partitioning.
    for (float& x : dups) x = float(rng() % 4);
    in.push_back({"many duplicates", dups});
    in.push_back({"all equal", std::vector<float>(150000, 7.25f)});
    // The lengths 50000 to 50003 leave remainders 0 to 3 when divided by 4, and lie on both sides
    // of 50001, the longest column for which the test below demands that nothing is posted.
    for (size_t n : {50000u, 50001u, 50002u, 50003u, 100001u, 100003u, 200005u})
        in.push_back({"random " + std::to_string(n), random(n)});
    // Long enough that eight workers each get pieces above the serial span.
    in.push_back({"long column", random(1000000)});
    return in;
}

void PSortFill(SMPSortableSNEArray& array, const std::vector<float>& values)
{
    const SInt32 n = SInt32(values.size());
    array.ExpandTo(n);
    // Touching the last element makes the array reach to n - 1 before raw values are copied in.
    // For n = 0 the index would be -1, which is why PSortRun skips the fill for an empty column.
    array[n - 1] = 0.0f;
    std::copy(values.begin(), values.end(), array.GetData());
}

std::vector<float> PSortRun(const std::vector<float>& values, bool ascending, SInt32* posted)
{
    SMPSortableSNEArray array;
    if (!values.empty()) {
        PSortFill(array, values);
    }
    array.SortAll(ascending);
    if (posted) *posted = array.GetPostedCount();
    return std::vector<float>(array.GetData(), array.GetData() + array.GetCount());
}

}  // namespace

TEST(SMPSortableSNEArrayTest, EqualsStdSortWhateverTheWorkerCount)
{
    const std::vector<PSortInput> inputs = PSortInputs();
    for (SInt32 workers : {-1, 0, 1, 3, 8}) {
        PSortPoolScope scope(workers);
        for (const PSortInput& in : inputs) {
            for (bool ascending : {true, false}) {
                std::vector<float> expected = in.values;
                if (ascending)
                    std::sort(expected.begin(), expected.end());
                else
                    std::sort(expected.begin(), expected.end(), std::greater<float>());
                SInt32 posted = 0;
                EXPECT_EQ(PSortRun(in.values, ascending, &posted), expected)
                    << in.name << ", workers " << workers << (ascending ? " up" : " down");
                // Only the cases that must stay on the calling thread have a fixed count. For
                // longer columns with workers, only the sorted result is checked.
                if (workers <= 0 || in.values.size() <= 50001) {
                    EXPECT_EQ(posted, 0) << in.name << ", workers " << workers;
                }
            }
        }
    }
}

TEST(SMPSortableSNEArrayTest, LongColumnsGoToTheWorkersInEvenShares)
{
    PSortPoolScope scope(4);
    std::mt19937 rng(7);
    std::vector<float> values(2000000);
    // Multiples of 0.25 below 25000 are exact in a float. With 100000 possible values for 2000000
    // places, each occurs about 20 times.
    for (float& x : values) x = float(rng() % 100000) * 0.25f;

    SMPSortableSNEArray array;
    PSortFill(array, values);
    array.fSortCount = array.GetCount();
    array.fAvailableTasks = 4;
    array.SMPQuickSort(0, array.GetCount() - 1, true);
    // The order matters: comparing before the wait could read pieces that a worker is still
    // sorting.
    EXPECT_TRUE(gMPTaskController->WaitForTasks(array.GetTaskList(), -1));
    // Every quarter-sized piece is split further before it is posted.
    EXPECT_GE(array.GetPostedCount(), 4);
    std::sort(values.begin(), values.end());
    EXPECT_TRUE(std::equal(values.begin(), values.end(), array.GetData()));
}

TEST(SMPSortableSNEArrayTest, RangesOutsideTheArrayAndPartialRanges)
{
    PSortPoolScope scope(2);
    SMPSortableSNEArray array;
    const std::vector<float> start{5, 4, 3, 2, 1, 0};
    PSortFill(array, start);
    array.fSortCount = 6;
    array.fAvailableTasks = 2;
    // A first index below 0, a last index equal to the count, a reversed range and a single
    // element: each has to leave the array as it was.
    for (auto [first, last] : {std::pair{-1, 3}, std::pair{0, 6}, std::pair{4, 2}, std::pair{3, 3}})
        array.SMPQuickSort(first, last, true);
    EXPECT_EQ(std::vector<float>(array.GetData(), array.GetData() + 6), start);
    // Both ends are included: places 1 to 4 hold 4, 3, 2, 1 and become 1, 2, 3, 4, while the 5 and
    // the 0 outside stay put.
    array.SMPQuickSort(1, 4, true);
    EXPECT_EQ(std::vector<float>(array.GetData(), array.GetData() + 6),
              (std::vector<float>{5, 1, 2, 3, 4, 0}));
    EXPECT_EQ(array.GetCount(), 6);
}
