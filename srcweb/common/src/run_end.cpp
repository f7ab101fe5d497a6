#include <QLabel>
#include <QStringList>

#include "srcweb/request_run.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace srcweb {

void showLeftOut(QLabel& statusLine, const RunReport& report) {
    statusLine.setText(ui::fromEngine(reportSummary(report)));
    QStringList lines;
    for (const std::string& l : reportLines(report)) lines << ui::fromEngine(l);
    statusLine.setToolTip(lines.join('\n'));
    ui::showMessage(ui::fromEngine(reportBoxText(report)));
}

}  // namespace srcweb
