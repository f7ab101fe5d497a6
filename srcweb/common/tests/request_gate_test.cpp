#include "srcweb/request_gate.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using srcweb::RequestGate;

class RequestGateTest : public ::testing::Test {
protected:
    RequestGate::Clock::time_point now{};
    RequestGate gate{30s, [this] { return now; }};
};

TEST_F(RequestGateTest, TickWhileARequestIsOutDoesNothingUntilAnswered) {
    {
        auto tick = gate.BeginTick();
        ASSERT_TRUE(tick.has_value());
        gate.MarkSent();
    }
    EXPECT_FALSE(gate.BeginTick().has_value());
    now += 29s;
    EXPECT_FALSE(gate.BeginTick().has_value());
    gate.MarkAnswered();
    EXPECT_TRUE(gate.BeginTick().has_value());
}

TEST_F(RequestGateTest, TickWhileAnEarlierTickRunsDoesNothing) {
    auto first = gate.BeginTick();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(gate.TickRunning());
    EXPECT_FALSE(gate.BeginTick().has_value());
    first.reset();
    EXPECT_TRUE(gate.BeginTick().has_value());
}

TEST_F(RequestGateTest, RequestEndsWhenItsTimeLimitHasPassed) {
    gate.MarkSent();
    now += 29999ms;
    EXPECT_TRUE(gate.RequestOut());
    EXPECT_FALSE(gate.Expired());
    now += 1ms;
    EXPECT_FALSE(gate.RequestOut());
    EXPECT_TRUE(gate.Expired());
    EXPECT_TRUE(gate.BeginTick().has_value());
    gate.MarkAnswered();
    EXPECT_FALSE(gate.Expired());
}

TEST_F(RequestGateTest, AnswerHandlingThatFailsStillEndsTheRequest) {
    gate.MarkSent();
    try {
        auto answered = gate.Answering();
        throw std::runtime_error("not a whole number");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(gate.RequestOut());
}

}  // namespace
