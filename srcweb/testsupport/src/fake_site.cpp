#include "srcweb/testing/fake_site.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "srcweb/testing/answer_pages.h"

namespace srcweb::testing {

struct FakeResultsSite::State {
    using Rule = FakeResultsSite::Rule;
    httplib::Server server;
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable released;
    bool releasing = false;
    std::map<std::string, Answer> examAnswers;
    std::map<std::string, Answer> queryAnswers;
    Rule examRule, queryRule;
    Answer queryPageAnswer{200, queryPage(), {}, false};
    std::vector<LoggedRequest> log;
    int inFlight = 0;
    int maxInFlight = 0;

    void serve(const Answer& answer, httplib::Response& res) {
        std::unique_lock lock(mutex);
        if (answer.hang) released.wait(lock, [this] { return releasing; });
        if (answer.delay.count() > 0)
            released.wait_for(lock, answer.delay, [this] { return releasing; });
        res.status = answer.status;
        res.set_content(answer.body, "text/html; charset=utf-8");
    }

    // Logs the request and keeps count of those out at once while `handle` answers it.
    template <typename Handle>
    void logged(const httplib::Request& req, httplib::Response& res, Handle handle) {
        Answer answer;
        {
            std::lock_guard lock(mutex);
            LoggedRequest entry{req.method, req.path, {}, {}, {}, 0};
            if (req.method == "GET") {
                entry.sorgu = req.get_param_value("sorgu");
                entry.no = req.get_param_value("no");
                entry.queryKeys = static_cast<int>(req.params.size());
            } else {
                entry.textBox = req.get_param_value("ctl00$ContentPlaceHolder1$TextBox1");
            }
            log.push_back(entry);
            maxInFlight = std::max(maxInFlight, ++inFlight);
            answer = handle(entry);
        }
        serve(answer, res);
        std::lock_guard lock(mutex);
        --inFlight;
    }
};

FakeResultsSite::FakeResultsSite() : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.server.set_keep_alive_max_count(1);
    s.server.Get("/y/SinavSonuc/sonuc.aspx",
                 [&s](const httplib::Request& req, httplib::Response& res) {
                     s.logged(req, res, [&s](const LoggedRequest& r) {
                         auto it = s.examAnswers.find(r.sorgu);
                         if (it != s.examAnswers.end()) return it->second;
                         if (s.examRule)
                             if (auto a = s.examRule(r.sorgu)) return *a;
                         return Answer{200, examResultPage({}), {}, false};
                     });
                 });
    s.server.Get("/src.aspx", [&s](const httplib::Request& req, httplib::Response& res) {
        s.logged(req, res, [&s](const LoggedRequest&) { return s.queryPageAnswer; });
    });
    s.server.Post("/src.aspx", [&s](const httplib::Request& req, httplib::Response& res) {
        s.logged(req, res, [&s](const LoggedRequest& r) {
            auto it = s.queryAnswers.find(r.textBox);
            if (it != s.queryAnswers.end()) return it->second;
            if (s.queryRule)
                if (auto a = s.queryRule(r.textBox)) return *a;
            return Answer{200, queryPage(noPhraseAnswer()), {}, false};
        });
    });
    // Anything else (an icon, a stray address) is logged and refused.
    auto other = [&s](const httplib::Request& req, httplib::Response& res) {
        s.logged(req, res, [](const LoggedRequest&) { return Answer{404, "", {}, false}; });
    };
    s.server.Get(".*", other);
    s.server.Post(".*", other);
    s.port = s.server.bind_to_any_port("127.0.0.1");
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
    // stop() does nothing before the accept loop runs: wait for it.
    while (!s.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeResultsSite::~FakeResultsSite() {
    ReleaseHanging();
    state_->server.stop();
    state_->thread.join();
}

std::string FakeResultsSite::BaseAddress() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

void FakeResultsSite::SetExamAnswer(const std::string& tcNumber, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->examAnswers[tcNumber] = std::move(answer);
}

void FakeResultsSite::SetQueryPage(Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->queryPageAnswer = std::move(answer);
}

void FakeResultsSite::SetQueryAnswer(const std::string& tcNumber, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->queryAnswers[tcNumber] = std::move(answer);
}

void FakeResultsSite::SetExamRule(Rule rule) {
    std::lock_guard lock(state_->mutex);
    state_->examRule = std::move(rule);
}

void FakeResultsSite::SetQueryRule(Rule rule) {
    std::lock_guard lock(state_->mutex);
    state_->queryRule = std::move(rule);
}

std::vector<LoggedRequest> FakeResultsSite::Requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

int FakeResultsSite::MaxInFlight() const {
    std::lock_guard lock(state_->mutex);
    return state_->maxInFlight;
}

void FakeResultsSite::ReleaseHanging() {
    {
        std::lock_guard lock(state_->mutex);
        state_->releasing = true;
    }
    state_->released.notify_all();
}

}  // namespace srcweb::testing
