// Each tool's main window on a 1280 x 1024 and a 1024 x 768 screen: the real program starts
// offscreen on a screen of that size, on the demo database, and writes out the windows it
// shows (ui::Application, COURSETOOLS_WINDOW_REPORT). Its frame must lie on the screen's
// available area, and its controls must reach its right and bottom edges.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Room left between the controls and the window's right or bottom edge.
constexpr int kMaxStrip = 16;

struct Screen {
    int width, height;
};

struct Tool {
    const char* name;
    const char* exe;
};

const Tool kTools[] = {
    {"studentmover", EXE_STUDENTMOVER},
    {"traineelist", EXE_TRAINEELIST},
    {"filesizer", EXE_FILESIZER},
    {"srcscorefetch", EXE_SRCSCOREFETCH},
    {"srcstatusfetch", EXE_SRCSTATUSFETCH},
    {"srcstatusbasic", EXE_SRCSTATUSBASIC},
    {"bulkprogram", EXE_BULKPROGRAM},
    {"bulkgrades", EXE_BULKGRADES},
    {"meisstats", EXE_MEISSTATS},
    {"debtsms", EXE_DEBTSMS},
    {"Deridu", EXE_DERIDU},
    {"reportmover", EXE_REPORTMOVER},
    {"formmover", EXE_FORMMOVER},
};

struct Shown {
    QString cls;
    QRect frame;
    QSize client;
    int usedRight = 0, usedBottom = 0;
    QRect area;
};

QString run(const QString& exe, const QStringList& args, const QProcessEnvironment& env,
            int* exitCode = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, args);
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

class WindowFit : public ::testing::TestWithParam<Screen> {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        const QString config = dir->filePath("coursetools.ini");
        env = new QProcessEnvironment(QProcessEnvironment::systemEnvironment());
        env->insert("COURSETOOLS_CONFIG", config);
        env->insert("HOME", dir->path());
        env->insert("XDG_CONFIG_HOME", dir->filePath("config"));
        env->insert("XDG_DATA_HOME", dir->filePath("data"));
        if (geteuid() == 0) env->insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        int rc = 0;
        run(EXE_COURSEDB_DEMO, {"--config", config, "--data", dir->filePath("demo")}, *env, &rc);
        ASSERT_EQ(rc, 0);
        run(EXE_FORMMOVER_DEMO, {config, dir->filePath("formmover-demo")}, *env, &rc);
        ASSERT_EQ(rc, 0);
        run(EXE_REPORTMOVER_DEMO, {QFileInfo(EXE_REPORTMOVER).absolutePath()}, *env, &rc);
        ASSERT_EQ(rc, 0);
        deriduParams =
            new QStringList(run(EXE_DERIDU_DEMO, {dir->filePath("deridu-demo")}, *env, &rc)
                                .split('\n', Qt::SkipEmptyParts));
        ASSERT_EQ(rc, 0);
    }
    static void TearDownTestSuite() {
        delete deriduParams;
        delete env;
        delete dir;
    }

    // Starts the tool on a screen of the parameter's size; the windows it showed.
    std::vector<Shown> shown(const Tool& tool) {
        const Screen s = GetParam();
        const QString screen =
            dir->filePath(QStringLiteral("screen-%1x%2.json").arg(s.width).arg(s.height));
        {
            QFile f(screen);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QTextStream(&f) << "{\"screens\": [{\"name\": \"s\", \"x\": 0, \"y\": 0, \"width\": "
                            << s.width << ", \"height\": " << s.height
                            << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
        }
        const QString report = dir->filePath(QStringLiteral("report-%1.txt").arg(tool.name));
        QFile::remove(report);
        QProcessEnvironment e = *env;
        e.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screen);
        e.insert("COURSETOOLS_WINDOW_REPORT", report);
        const QStringList args = QString(tool.name) == "Deridu" ? *deriduParams : QStringList();
        run(tool.exe, args, e);
        std::vector<Shown> out;
        QFile f(report);
        if (!f.open(QIODevice::ReadOnly)) return out;
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QStringList v = in.readLine().split(' ');
            if (v.size() != 13) continue;
            auto n = [&v](int i) { return v[i].toInt(); };
            out.push_back({v[0], QRect(n(1), n(2), n(3), n(4)), QSize(n(5), n(6)), n(7), n(8),
                           QRect(n(9), n(10), n(11), n(12))});
        }
        return out;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QProcessEnvironment* env = nullptr;
    static inline QStringList* deriduParams = nullptr;
};

TEST_P(WindowFit, EveryToolsWindowLiesOnTheScreenAndItsControlsFillIt) {
    const Screen s = GetParam();
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const std::vector<Shown> windows = shown(tool);
        ASSERT_EQ(windows.size(), 1u) << "one main window shown, no box";
        const Shown& w = windows[0];
        EXPECT_EQ(w.area, QRect(0, 0, s.width, s.height));
        EXPECT_TRUE(w.area.contains(w.frame))
            << w.cls.toStdString() << " frame " << w.frame.x() << "," << w.frame.y() << " "
            << w.frame.width() << "x" << w.frame.height();
        EXPECT_LE(w.client.width() - w.usedRight, kMaxStrip)
            << "empty strip at the right: window " << w.client.width() << ", controls to "
            << w.usedRight;
        EXPECT_LE(w.client.height() - w.usedBottom, kMaxStrip)
            << "empty strip at the bottom: window " << w.client.height() << ", controls to "
            << w.usedBottom;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowFit,
                         ::testing::Values(Screen{1280, 1024}, Screen{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
