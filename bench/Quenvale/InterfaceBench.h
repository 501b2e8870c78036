#pragma once

#include <QApplication>

namespace quenvale::test {

// The start of every benchmark of the window: the offscreen platform unless the run chose another,
// the application object prepared as the program prepares its own, and the number of rounds from
// the first argument (at least 1), else `defaultRounds`.
class InterfaceBench {
public:
    InterfaceBench(int& argc, char** argv, int defaultRounds);

    int rounds() const { return rounds_; }
    QApplication& application() { return application_; }

private:
    static int& prepared(int& argc);

    QApplication application_;
    int rounds_;
};

}  // namespace quenvale::test
