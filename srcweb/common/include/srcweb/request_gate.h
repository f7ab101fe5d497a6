#pragma once
// The request discipline of one main window: at most one request to the site is out, and a
// timer tick that comes while one is out, or while an earlier tick still runs (waiting for
// the page), does nothing.
//
//   void Timer1Timer() {
//     auto tick = gate.BeginTick();
//     if (!tick) return;                    // nothing sent, moved, counted or shown
//     ... gate.MarkSent(); browser.Navigate(address); ...   // or submitQuery
//   }
//   void websayfaDocumentComplete() {
//     auto answered = gate.Answering();     // the request ends here, errors included
//     ...
//   }
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace srcweb {

class RequestGate {
public:
    using Clock = std::chrono::steady_clock;

    // A request counts as out until answered or until `requestLimit` has passed since sent.
    explicit RequestGate(std::chrono::milliseconds requestLimit,
                         std::function<Clock::time_point()> now = &Clock::now);

    // Held while a tick runs; the next tick may run once it is gone.
    class Tick {
    public:
        Tick(Tick&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Tick(const Tick&) = delete;
        Tick& operator=(const Tick&) = delete;
        Tick& operator=(Tick&&) = delete;
        ~Tick();

    private:
        friend class RequestGate;
        explicit Tick(RequestGate* gate) : gate_(gate) {}
        RequestGate* gate_;
    };

    // Marks the request answered when it goes, also when the handling throws.
    class Answer {
    public:
        Answer(Answer&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;
        Answer& operator=(Answer&&) = delete;
        ~Answer();

    private:
        friend class RequestGate;
        explicit Answer(RequestGate* gate) : gate_(gate) {}
        RequestGate* gate_;
    };

    // Nothing when a request is out or another tick runs; else the running tick.
    [[nodiscard]] std::optional<Tick> BeginTick();
    [[nodiscard]] Answer Answering() { return Answer(this); }

    // A request is out from now on.
    void MarkSent();
    void MarkAnswered();
    bool RequestOut() const;
    // Sent, unanswered, and its time limit has passed.
    bool Expired() const;
    bool TickRunning() const { return tickRunning_; }

private:
    std::chrono::milliseconds limit_;
    std::function<Clock::time_point()> now_;
    std::optional<Clock::time_point> sentAt_;
    bool tickRunning_ = false;
};

}  // namespace srcweb
