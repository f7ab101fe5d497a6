#pragma once
// Pages of the fake results site in ordinary lower-case ASP.NET-style markup (UTF-8), one
// for every branch of the tools' answer parsers.
#include <initializer_list>
#include <string>
#include <string_view>

namespace srcweb::testing {

// Exam-result page holding one score cell per entry ("&nbsp;" + text); none: no score.
std::string ExamResultPage(std::initializer_list<std::string_view> scoreCells);

// Application-query page (text box and button) with `answer` under the form.
std::string QueryPage(std::string_view answer = {});

// Answers to put into QueryPage.
std::string NotExaminedAnswer();          // "red>Yapmış olduğunuz başvuru incelenmemiştir."
std::string NotExaminedCapitalAnswer();   // the same with "Red": must not match
enum SrcLine { Src1 = 1, Src2 = 2, Src3 = 4, Src4 = 8 };
// The SRC lines of `lines` (a mix of SrcLine), then the card phrases asked for.
std::string SrcLinesAnswer(int lines, bool printing, bool posted);
// The status text in the labels that the earlier build reads.
std::string LabelStatusAnswer(std::string_view statusText);
// The labels with no "&nbsp;</td></tr>" after them.
std::string LabelStatusWithoutEndAnswer(std::string_view statusText);
std::string NoPhraseAnswer();             // "Kayıt bulunamadı."

// A server error page without the form.
std::string ErrorPage();

}  // namespace srcweb::testing
