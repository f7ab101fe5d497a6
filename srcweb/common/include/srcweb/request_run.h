#pragma once
// The run that asks the results site about the listed trainees, one request at a time: the
// timer tick, the send, the time limit, the answer, three tries in a row and then the next
// trainee, and what the run comes to at its end. The window owns the list, the browser and the
// record writes and wires them in through Hooks; the page answers come in as text, so the run
// is driven without a browser in its tests.
//
//   tick:        auto tick = run.beginTick(); if (!tick) return; ... run.sendNext();
//   send hook:   run.sending(trainee, kind); navigate or press; on failure run.notSent(...)
//   completion:  switch (run.completed(loadFailed)) { case ReadPage: read the page text, then
//                run.pageRead(text); ... }
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "srcweb/record.h"
#include "srcweb/request_gate.h"

class QLabel;

namespace srcweb {

// A listed trainee as the run sees it; texts in code page 1254.
struct Trainee {
    std::int64_t key = 0;  // the record an answer is written into
    std::string tcNumber;  // as stored
    std::string name;      // first and last name, for the end report
};

enum class RequestKind {
    Bulk,    // asked in turn by the ticks of a run; retried, counted, the list moves on
    Single,  // asked alone at the user's word
};

// What the tool made of an answer page.
enum class Reply {
    Written,        // the answer was stored
    RecordMissing,  // answered, but the record is gone: nothing stored
    NotUnderstood,  // the page holds no answer: asked again
};

enum class Failure {
    TimedOut,       // no answer within the request's time limit
    LoadFailed,     // the page did not load
    NoPageText,     // the page could not be read
    NotUnderstood,  // see Reply
    NotSent,        // the page was not ready or lacked its form
};

// What a bulk run came to.
struct RunReport {
    int written = 0;                  // answers stored (records marked by the tool included)
    std::vector<Trainee> unanswered;  // passed over after three failures in a row
    std::vector<Trainee> noNumber;    // not asked: no TC number, nothing written
    bool complete() const { return unanswered.empty() && noNumber.empty(); }
};

// The end of a run that left trainees out, in Turkish (code page 1254, like the names): the
// summary line, and one line per trainee left out.
std::string reportSummary(const RunReport& report);
std::vector<std::string> reportLines(const RunReport& report);
// The end box: the summary, then the trainees left out, one a line (at most `maxLines`, then
// how many more).
std::string reportBoxText(const RunReport& report, std::size_t maxLines = 30);
// The end of a run that left trainees out: the summary in the status line (its tip lists them
// all, one a line), then the end box.
void showLeftOut(QLabel& statusLine, const RunReport& report);

class RequestRun {
public:
    using Clock = RequestGate::Clock;

    struct Request {
        Trainee trainee;
        RequestKind kind = RequestKind::Bulk;
        int run = 0;
    };

    struct Hooks {
        // The trainee a bulk step takes next; nothing when the run is to end (past the list's
        // end, no list, or all counted).
        std::function<std::optional<Trainee>()> current;
        // Moves the list on when it still stands on `key` (a row chosen by hand stays).
        std::function<void(std::int64_t key)> moveOnFrom;
        // A listed trainee without a TC number, in a bulk step: true when the tool marked its
        // record (a written result), false when it is left out of the run.
        std::function<bool(const Trainee&)> noNumber;
        // Sends the request: calls sending() with the trainee asked before the request can
        // complete, or notSent() when nothing was sent.
        std::function<void(const Trainee&, RequestKind)> send;
        // Stops a load whose time limit has passed.
        std::function<void()> stopLoad;
        // Reads the answer page (code page 1254) and writes what it says.
        std::function<Reply(const Request&, const std::string& page)> read;
        // Optional: a failed request, and a trainee passed over.
        std::function<void(const Request&, Failure)> failed;
        std::function<void(const Request&)> passedOver;
        // The bulk run has ended (the timer is to stop).
        std::function<void(const RunReport&)> ended;
    };

    struct Options {
        bool singleCounts = false;     // an answered single request raises count()
        bool singleMoves = false;      // and moves the list on
        bool countAcrossRuns = false;  // a bulk answer of an earlier run still counts
    };

    RequestRun(std::chrono::milliseconds requestLimit, Hooks hooks, Options options,
               std::function<Clock::time_point()> now = &Clock::now);

    RequestGate& gate() { return gate_; }

    // Trainees handled: answered, marked, left out or passed over.
    int count() const { return count_; }
    void resetCount() { count_ = 0; }

    // A new bulk run: its first tick is told so, and the attempts and the report start again.
    void start();
    const RunReport& report() const { return report_; }

    struct Tick {
        RequestGate::Tick held;
        bool firstOfRun = false;
    };
    // Nothing while a request is out, an answer is being read, or another tick runs. A request
    // whose time limit has passed ends here first, as a failure.
    std::optional<Tick> beginTick();

    // One bulk step: trainees without a number are marked or left out (each counted, the list
    // moving on), then the first with a number is sent. Past the end, the run ends.
    void sendNext();
    // Ends the bulk run now.
    void endRun();
    // Asks about one trainee at the user's word. A trainee without a number is not asked: it
    // goes into the report as left out, and false is returned.
    bool sendOne(const Trainee& trainee);

    // For the send hook: the request for `trainee` is about to go out.
    void sending(const Trainee& trainee, RequestKind kind);
    // For the send hook: nothing went out for `trainee`. With a failure it counts against the
    // trainee; without one (the trainee current after a wait has no number) nothing is counted.
    void notSent(const Trainee& trainee, RequestKind kind, std::optional<Failure> why);

    // A request is out or its answer is being read: no other request may go.
    bool busy() const { return answering_ || gate_.RequestOut(); }

    enum class Completion {
        Ignored,     // answers no request (a late answer, a load of the tool's own)
        LoadFailed,  // the request failed
        ReadPage,    // read the page text and hand it to pageRead
    };
    // The browser finished a load.
    Completion completed(bool loadFailed);
    // The page text of the completion, nothing when there was no page.
    void pageRead(std::optional<std::string> text);

private:
    void timedOut();
    void fail(const Request& request, Failure why);
    void handled(const Request& request, bool written);
    bool counts(const Request& request) const;

    Hooks hooks_;
    Options options_;
    RequestGate gate_;
    Attempts attempts_;
    RunReport report_;
    std::optional<Request> request_;
    std::optional<Request> reading_;
    int count_ = 0;
    int run_ = 0;
    bool firstTick_ = false;
    bool answering_ = false;
};

}  // namespace srcweb
