#include <gtest/gtest.h>

#include <QCoreApplication>

// The program's tests start it as a child process; this side needs no display.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
