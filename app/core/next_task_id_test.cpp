/*
 * Checks that Update writes the next id to the settings file, that a fresh application sees the id
 * only after Read, and that the application's own counter follows the same rule.
 */
#include "app/core/next_task_id.h"

#include "app/core/testing/app_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class NextTaskId : public AppFixtureBase, public ::testing::Test
{
};

TEST_F(NextTaskId, IsKeptInTheProfile)
{
    app->SetRegistryKey(CVelkorApp::kRegistryKey);
    CNextTaskId ids(app->Profile());
    ids.Update(41);
    EXPECT_EQ(ids.Get(), 42u);
    EXPECT_TRUE(std::filesystem::exists(scratch.Path() + "/config/JQX/Velkor.ini"));
    auto next = std::make_unique<CVelkorApp>();
    next->SetRegistryKey(CVelkorApp::kRegistryKey);
    EXPECT_EQ(next->GetProfileInt("PRINTER", "LastTaskID", 0), 42u);
    CNextTaskId again(next->Profile());
    // A new object holds 0 until Read is called.
    EXPECT_EQ(again.Get(), 0u) << "nothing read before the start";
    again.Read();
    EXPECT_EQ(again.Get(), 42u);
    // The application's own is the one its owners number tasks from.
    app->TaskIds().Update(7);
    EXPECT_EQ(app->TaskIds().Get(), 8u);
    EXPECT_EQ(app->TaskIds().Get(), 8u);
}

} // namespace
