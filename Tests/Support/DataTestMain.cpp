// Test entry point of test_data: the data layer has no services of its own
// to install, only the doubles of the services it asks for.
#include "Tests/Support/TestRun.h"

int main(int argc, char** argv) { return RunTestsWithServiceDoubles(argc, argv, nullptr); }
