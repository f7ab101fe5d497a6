#pragma once
// Pages of the fake results site in ordinary lower-case ASP.NET-style markup (UTF-8), one
// for every branch of the tools' answer parsers.
#include <initializer_list>
#include <string>
#include <string_view>

namespace srcweb::testing {

// Exam-result page holding one score cell per entry ("&nbsp;" + text); none: no score.
std::string examResultPage(std::initializer_list<std::string_view> scoreCells);

// Application-query page (text box and button) with `answer` under the form.
std::string queryPage(std::string_view answer = {});

// Answers to put into queryPage.
std::string notExaminedAnswer();         // "red>Yapmış olduğunuz başvuru incelenmemiştir."
std::string notExaminedCapitalAnswer();  // the same with "Red": must not match
enum SrcLine { Src1 = 1, Src2 = 2, Src3 = 4, Src4 = 8 };
// The SRC lines of `lines` (a mix of SrcLine), then the card phrases asked for.
std::string srcLinesAnswer(int lines, bool printing, bool posted);
// The status text in the labels that the earlier build reads.
std::string labelStatusAnswer(std::string_view statusText);
// The labels with no "&nbsp;</td></tr>" after them.
std::string labelStatusWithoutEndAnswer(std::string_view statusText);
std::string noPhraseAnswer();  // "Kayıt bulunamadı."

// A server error page without the form.
std::string errorPage();

}  // namespace srcweb::testing
