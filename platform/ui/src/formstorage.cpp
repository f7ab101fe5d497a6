#include "ui/formstorage.h"

#include <QCloseEvent>
#include <QEvent>
#include <QScreen>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "os/fileio.h"

namespace ui {
namespace {

std::string fold(const QString& s) { return s.trimmed().toLower().toStdString(); }

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
    std::optional<std::string> content;
    try {
        content = os::readWholeFile(path_);
    } catch (const os::IoError& e) {
        throw std::runtime_error("Cannot read " + path_.string() + ": " + e.what());
    }
    std::istringstream in(content.value_or(std::string()));
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Line l{line, section, {}};
        const std::string t = trim(line);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            section =
                QString::fromStdString(t.substr(1, t.size() - 2)).trimmed().toLower().toStdString();
            l.section = section;
        } else if (!t.empty() && t[0] != ';' && t[0] != '#') {
            const auto eq = t.find('=');
            if (eq != std::string::npos) l.key = fold(QString::fromStdString(t.substr(0, eq)));
        }
        lines_.push_back(std::move(l));
    }
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const std::string s = fold(section), k = fold(key);
    for (const Line& l : lines_)
        if (l.section == s && l.key == k) {
            const std::string t = trim(l.text);
            return QString::fromStdString(t.substr(t.find('=') + 1));
        }
    return std::nullopt;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');  // one entry per line
    const std::string s = fold(section), k = fold(key);
    const std::string text = key.trimmed().toStdString() + "=" + clean.toStdString();
    int lastOfSection = -1;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].section != s) continue;
        if (lines_[i].key == k) {
            lines_[i].text = text;
            return;
        }
        if (!trim(lines_[i].text).empty()) lastOfSection = int(i);
    }
    if (lastOfSection < 0) {
        if (!lines_.empty() && !trim(lines_.back().text).empty())
            lines_.push_back({"", lines_.back().section, {}});
        lines_.push_back({"[" + section.trimmed().toStdString() + "]", s, {}});
        lastOfSection = int(lines_.size()) - 1;
    }
    lines_.insert(lines_.begin() + lastOfSection + 1, Line{text, s, k});
}

void IniFile::save() const {
    std::filesystem::create_directories(path_.parent_path().empty() ? "." : path_.parent_path());
    std::string out;
    for (const Line& l : lines_) out += l.text + "\r\n";
    try {
        // Not synced: a window's placement is not worth a wait for the disk at every close.
        os::replaceWholeFile(path_, out, 0644, false);
    } catch (const os::IoError& e) {
        throw std::runtime_error("Cannot write " + path_.string() + ": " + e.what());
    }
}

std::filesystem::path FormStorage::settingsFolder() {
    if (const char* d = std::getenv("COURSETOOLS_SETTINGS_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::filesystem::path(x) / "coursetools";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config" / "coursetools";
}

std::filesystem::path FormStorage::resolve(const QString& fileName) {
    std::filesystem::path p(fileName.toStdString());
    if (!p.has_extension()) p += ".ini";
    if (p.has_parent_path()) return p;
    return settingsFolder() / p;
}

FormStorage::FormStorage(QWidget* window, const QString& fileName, const QString& section,
                         int items)
    : QObject(window), window_(window), path_(resolve(fileName)), section_(section), items_(items) {
    window->installEventFilter(this);
}

void FormStorage::addValue(const QString& name, std::function<QString()> read,
                           std::function<void(const QString&)> write) {
    values_.push_back({name, std::move(read), std::move(write)});
}

void FormStorage::restore() {
    if (!window_) return;
    std::optional<IniFile> read;
    try {
        read.emplace(path_);
    } catch (const std::runtime_error&) {
        return;  // an unreadable file: the window keeps its own placement
    }
    const IniFile& ini = *read;
    auto number = [&](const char* key) -> std::optional<int> {
        if (auto v = ini.value(section_, key)) {
            bool ok = false;
            const int n = v->toInt(&ok);
            if (ok) return n;
        }
        return std::nullopt;
    };
    if (items_ & Size) {
        auto w = number("Width"), h = number("Height");
        if (w && h && *w > 0 && *h > 0) window_->resize(*w, *h);
    }
    if (items_ & Position) {
        auto x = number("Left"), y = number("Top");
        if (x && y) window_->move(*x, *y);
    }
    if (items_ & State) {
        if (auto s = number("State")) {
            if (*s == 2)
                window_->setWindowState(window_->windowState() | Qt::WindowMaximized);
            else if (*s == 1)
                window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
        }
    }
    for (const Value& v : values_)
        if (auto text = ini.value(section_, v.name)) v.write(*text);
}

void FormStorage::save() {
    if (!window_) return;
    IniFile ini(path_);
    // A maximised or minimised window keeps its normal placement in the file.
    const QPoint pos = window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)
                           ? window_->normalGeometry().topLeft()
                           : window_->pos();
    if (items_ & Position) {
        ini.setValue(section_, "Left", QString::number(pos.x()));
        ini.setValue(section_, "Top", QString::number(pos.y()));
    }
    if (items_ & Size) {
        ini.setValue(section_, "Width", QString::number(window_->width()));
        ini.setValue(section_, "Height", QString::number(window_->height()));
    }
    if (items_ & State) {
        const int s = window_->isMaximized() ? 2 : window_->isMinimized() ? 1 : 0;
        ini.setValue(section_, "State", QString::number(s));
    }
    for (const Value& v : values_) ini.setValue(section_, v.name, v.read());
    ini.save();
}

bool FormStorage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Show && !restored_) {
            restored_ = true;
            restore();
        } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
            // Closed (or hidden by code) for good; a refused close does not hide the window.
            save();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
