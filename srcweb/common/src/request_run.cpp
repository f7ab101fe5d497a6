#include "srcweb/request_run.h"

#include <utility>

#include "os/cp1254.h"

namespace srcweb {

namespace {

std::string engine(const char* utf8) { return os::cp1254::fromUtf8(utf8); }

std::string nameOf(const Trainee& t) { return t.name.empty() ? t.tcNumber : t.name; }

}  // namespace

std::string reportSummary(const RunReport& report) {
    const std::size_t left = report.unanswered.size() + report.noNumber.size();
    return engine("Aktarım eksik kaldı: ") + std::to_string(report.written) +
           engine(" sonuç yazıldı, ") + std::to_string(left) + engine(" kursiyer sorgulanamadı.");
}

std::vector<std::string> reportLines(const RunReport& report) {
    std::vector<std::string> lines;
    for (const Trainee& t : report.unanswered)
        lines.push_back(nameOf(t) + " (" + t.tcNumber + engine("): cevap alınamadı"));
    for (const Trainee& t : report.noNumber)
        lines.push_back(nameOf(t) + engine(": TC kimlik numarası yok"));
    return lines;
}

std::string reportBoxText(const RunReport& report, std::size_t maxLines) {
    std::string text = reportSummary(report);
    const std::vector<std::string> lines = reportLines(report);
    for (std::size_t i = 0; i < lines.size() && i < maxLines; ++i) text += "\n" + lines[i];
    if (lines.size() > maxLines)
        text += "\n" + engine("... ve ") + std::to_string(lines.size() - maxLines) +
                engine(" kursiyer daha");
    return text;
}

RequestRun::RequestRun(std::chrono::milliseconds requestLimit, Hooks hooks, Options options,
                       std::function<Clock::time_point()> now)
    : hooks_(std::move(hooks)), options_(options), gate_(requestLimit, std::move(now)) {}

void RequestRun::start() {
    ++run_;
    firstTick_ = true;
    attempts_.reset();
    report_ = {};
}

std::optional<RequestRun::Tick> RequestRun::beginTick() {
    // While an answer is being read no tick runs, even when the request's limit passes.
    if (answering_) return std::nullopt;
    auto held = gate_.BeginTick();
    if (!held) return std::nullopt;
    if (gate_.Expired()) timedOut();
    const bool first = std::exchange(firstTick_, false);
    return Tick{std::move(*held), first};
}

void RequestRun::sendNext() {
    for (;;) {
        const std::optional<Trainee> t = hooks_.current();
        if (!t) {
            endRun();
            return;
        }
        if (!trimmed(t->tcNumber).empty()) {
            hooks_.send(*t, RequestKind::Bulk);
            return;
        }
        if (hooks_.noNumber(*t))
            ++report_.written;
        else
            report_.noNumber.push_back(*t);
        ++count_;
        hooks_.moveOnFrom(t->key);
    }
}

void RequestRun::endRun() { hooks_.ended(report_); }

bool RequestRun::sendOne(const Trainee& trainee) {
    if (trimmed(trainee.tcNumber).empty()) {
        report_.noNumber.push_back(trainee);
        return false;
    }
    hooks_.send(trainee, RequestKind::Single);
    return true;
}

void RequestRun::sending(const Trainee& trainee, RequestKind kind) {
    request_ = Request{trainee, kind, run_};
}

void RequestRun::notSent(const Trainee& trainee, RequestKind kind, std::optional<Failure> why) {
    request_.reset();
    if (why) fail(Request{trainee, kind, run_}, *why);
}

void RequestRun::timedOut() {
    // The time limit ends the request: its load is stopped and counts as not answered.
    hooks_.stopLoad();
    gate_.MarkAnswered();
    if (!request_) return;
    const Request request = *std::exchange(request_, std::nullopt);
    fail(request, Failure::TimedOut);
}

RequestRun::Completion RequestRun::completed(bool loadFailed) {
    if (!request_ || answering_) return Completion::Ignored;
    Request request = *std::exchange(request_, std::nullopt);
    if (loadFailed) {
        gate_.MarkAnswered();
        fail(request, Failure::LoadFailed);
        return Completion::LoadFailed;
    }
    // The request stays out until its page has been read and handled.
    answering_ = true;
    reading_ = std::move(request);
    return Completion::ReadPage;
}

void RequestRun::pageRead(std::optional<std::string> text) {
    if (!reading_) return;
    const Request request = *std::exchange(reading_, std::nullopt);
    auto answered = gate_.Answering();  // also when the tool's read throws
    answering_ = false;
    if (!text) {
        fail(request, Failure::NoPageText);
        return;
    }
    const Reply reply = hooks_.read(request, *text);
    if (reply == Reply::NotUnderstood) {
        fail(request, Failure::NotUnderstood);
        return;
    }
    handled(request, reply == Reply::Written);
}

bool RequestRun::counts(const Request& request) const {
    if (request.kind == RequestKind::Single) return options_.singleCounts;
    return request.run == run_ || options_.countAcrossRuns;
}

void RequestRun::fail(const Request& request, Failure why) {
    if (hooks_.failed) hooks_.failed(request, why);
    // A bulk run asks again at its next tick; the third failure in a row passes the trainee
    // over, so that the run comes to its end.
    if (request.kind != RequestKind::Bulk || request.run != run_) return;
    if (!attempts_.fail(request.trainee.key)) return;
    report_.unanswered.push_back(request.trainee);
    ++count_;
    if (hooks_.passedOver) hooks_.passedOver(request);
    hooks_.moveOnFrom(request.trainee.key);
}

void RequestRun::handled(const Request& request, bool written) {
    const bool thisRun = request.kind == RequestKind::Bulk && request.run == run_;
    if (thisRun) {
        attempts_.reset();
        if (written) ++report_.written;
    }
    if (counts(request)) ++count_;
    if (request.kind == RequestKind::Bulk || options_.singleMoves)
        hooks_.moveOnFrom(request.trainee.key);
}

}  // namespace srcweb
