#pragma once
// What every test main does: reads GoogleTest's arguments, runs `install`
// (the services of the layers the program links; may be null), installs the
// service doubles, and runs the tests with every double fresh at the start
// of each test and its prepared answers used up at the end.
int RunTestsWithServiceDoubles(int argc, char** argv, void (*install)());
