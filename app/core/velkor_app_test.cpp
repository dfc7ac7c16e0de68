#include "app/core/testing/recording_main_link.h"
#include "app/core/velkor_app.h"

#include <gtest/gtest.h>
#include <memory>

TEST(VelkorApp, ConstructsWithTheRetryFlagSet)
{
    auto app = std::make_unique<CVelkorApp>();
    EXPECT_EQ(app->m_bInitRetryAllowed, 1u);
}
