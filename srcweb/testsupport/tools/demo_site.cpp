// The fake results site as a small program for the demo: serves on 127.0.0.1, prints its
// base address on the first line of its output, and answers until it is told to stop
// (SIGTERM, SIGINT, or the end of the program that started it). Every TC number gets an answer by
// its last digit, so the demo's trainees meet every kind of answer:
//   exam result:  0 75, 1 60, 2 59, 3 100, 4 5, 5 no score, 6 "ab" (not a whole number),
//                 7 HTTP 500, 8 45, 9 88
//   application:  0 not examined, 1 SRC1+SRC3 card printing, 2 SRC2 card posted,
//                 3 all four lines, 4 no phrase, 5 a status label too long for the earlier
//                 build, 6 HTTP 500, 7 SRC4 posted, 8 "Red" (no match), 9 SRC1 printing
//   srcweb-demo-site
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "srcweb/testing/answer_pages.h"
#include "srcweb/testing/fake_site.h"

using namespace srcweb::testing;

namespace {

volatile std::sig_atomic_t stopping = 0;
void stop(int) { stopping = 1; }

int lastDigit(const std::string& tc) {
    return !tc.empty() && tc.back() >= '0' && tc.back() <= '9' ? tc.back() - '0' : -1;
}

std::optional<Answer> examAnswer(const std::string& tc) {
    static const char* const kScores[] = {"75",    "60", "59",    "100", "5",
                                          nullptr, "ab", nullptr, "45",  "88"};
    const int d = lastDigit(tc);
    if (d < 0) return std::nullopt;
    if (d == 7) return Answer{500, errorPage()};
    if (!kScores[d]) return Answer{200, examResultPage({})};
    return Answer{200, examResultPage({kScores[d]})};
}

// Both builds read one page: the phrases for srcstatusfetch, the label for srcstatusbasic.
std::optional<Answer> queryAnswer(const std::string& tc) {
    const int d = lastDigit(tc);
    switch (d) {
        case 0:
            return Answer{200, queryPage(notExaminedAnswer() +
                                         labelStatusAnswer("Başvuru incelenmemiştir."))};
        case 1:
            return Answer{200, queryPage(srcLinesAnswer(Src1 | Src3, true, false) +
                                         labelStatusAnswer("KARTINIZ BASIMDADIR"))};
        case 2:
            return Answer{
                200, queryPage(srcLinesAnswer(Src2, true, true) +
                               labelStatusAnswer("KARTINIZ BASIMDADIR - Kartınız Postalanmıştır"))};
        case 3:
            return Answer{200, queryPage(srcLinesAnswer(Src1 | Src2 | Src3 | Src4, false, false) +
                                         labelStatusAnswer("Başvurunuz onaylanmıştır."))};
        case 4:
            return Answer{200, queryPage(noPhraseAnswer())};
        case 5:
            return Answer{200, queryPage(srcLinesAnswer(Src3, false, false) +
                                         labelStatusAnswer(std::string(80, '*')))};
        case 6:
            return Answer{500, errorPage()};
        case 7:
            return Answer{200, queryPage(srcLinesAnswer(Src4, false, true) +
                                         labelStatusAnswer("Kartınız Postalanmıştır"))};
        case 8:
            return Answer{200, queryPage(notExaminedCapitalAnswer())};
        case 9:
            return Answer{200, queryPage(srcLinesAnswer(Src1, true, false) +
                                         labelStatusAnswer("SRC1 KARTINIZ BASIMDADIR"))};
        default:
            return std::nullopt;
    }
}

}  // namespace

int main() {
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    std::signal(SIGPIPE, SIG_IGN);
    // Also stops when the program that started it goes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    FakeResultsSite site;
    site.SetExamRule(examAnswer);
    site.SetQueryRule(queryAnswer);
    std::cout << site.BaseAddress() << std::endl;
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
