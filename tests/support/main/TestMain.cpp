// The main of every gtest program of the suite: the run is isolated (support/TestProcess.h) before
// gtest or any test starts a thread.
#include <gtest/gtest.h>

#include "support/TestProcess.h"

int main(int argc, char** argv) {
    zelvo::test::isolateTestProcess();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
