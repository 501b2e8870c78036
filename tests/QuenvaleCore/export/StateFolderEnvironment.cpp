#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/TempDir.h"

namespace {

// Renames and exports keep their journals in the user's state folder; the tests' journals go to a
// folder of their own, never into the home folder of whoever runs them.
class StateFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<quenvale::test::TempDir>();
        ::setenv("XDG_STATE_HOME", folder_->path().c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<quenvale::test::TempDir> folder_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new StateFolderEnvironment);

}  // namespace
