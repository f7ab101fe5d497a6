#pragma once
// A fake results site for tests: an HTTP server on 127.0.0.1 in this process, keep-alive
// off so that it stops at once. It serves the exam-result page (one answer per TC number)
// and the application-query page, whose button posts the form back and is answered on the
// same page. Answers may be slow, hang until released, or carry an HTTP error status. Every
// request is logged, with the most that were ever out at once.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace srcweb::testing {

struct Answer {
    int status = 200;
    std::string body;                    // the whole page (see answer_pages.h)
    std::chrono::milliseconds delay{0};  // before the answer is sent
    bool hang = false;                   // no answer until ReleaseHanging() or the end
};

struct LoggedRequest {
    std::string method;   // "GET" or "POST"
    std::string path;     // "/src.aspx", "/y/SinavSonuc/sonuc.aspx", ...
    std::string sorgu;    // query key "sorgu" of an exam-result request, decoded
    std::string no;       // query key "no", decoded
    std::string textBox;  // the text box value of a posted query form, decoded
    int queryKeys = 0;    // how many query keys the address held
};

class FakeResultsSite {
public:
    FakeResultsSite();
    ~FakeResultsSite();
    FakeResultsSite(const FakeResultsSite&) = delete;
    FakeResultsSite& operator=(const FakeResultsSite&) = delete;

    // "http://127.0.0.1:<port>", the base address to configure.
    std::string BaseAddress() const;

    // The answer of the exam-result page for a TC number (query key "sorgu"); others get a
    // page without a score.
    void SetExamAnswer(const std::string& tcNumber, Answer answer);
    // The page loaded by GET /src.aspx; queryPage() unless set.
    void SetQueryPage(Answer answer);
    // The answer to the posted query form for a TC number; others get queryPage(NoPhrase).
    void SetQueryAnswer(const std::string& tcNumber, Answer answer);

    // Answers for numbers without an answer of their own (the demo site answers by rule).
    using Rule = std::function<std::optional<Answer>(const std::string& tcNumber)>;
    void SetExamRule(Rule rule);
    void SetQueryRule(Rule rule);

    std::vector<LoggedRequest> Requests() const;
    // The most requests that were being answered at the same moment.
    int MaxInFlight() const;
    // Answers the hanging requests; from then on no answer hangs or waits.
    void ReleaseHanging();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace srcweb::testing
