#include "srcweb/request_gate.h"

#include <utility>

namespace srcweb {

RequestGate::RequestGate(std::chrono::milliseconds requestLimit,
                         std::function<Clock::time_point()> now)
    : limit_(requestLimit), now_(std::move(now)) {}

RequestGate::Tick::~Tick() {
    if (gate_) gate_->tickRunning_ = false;
}

RequestGate::Answer::~Answer() {
    if (gate_) gate_->MarkAnswered();
}

std::optional<RequestGate::Tick> RequestGate::BeginTick() {
    if (tickRunning_ || RequestOut()) return std::nullopt;
    tickRunning_ = true;
    return Tick(this);
}

void RequestGate::MarkSent() { sentAt_ = now_(); }

void RequestGate::MarkAnswered() { sentAt_.reset(); }

bool RequestGate::RequestOut() const { return sentAt_.has_value() && now_() - *sentAt_ < limit_; }

bool RequestGate::Expired() const { return sentAt_.has_value() && !RequestOut(); }

}  // namespace srcweb
