#pragma once
// Form storage: a window's placement and named values kept in a section of an INI file of our
// own (never QSettings). Restored when the window is first shown, written when it is closed or
// hidden by code.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// A small INI file: "[section]" and "key=value" lines, section and key names without regard
// to letter case. Saving keeps every other line and replaces the file atomically.
class IniFile {
public:
    // A missing file reads as empty; throws std::runtime_error when it cannot be read.
    explicit IniFile(std::filesystem::path path);
    const std::filesystem::path& path() const { return path_; }

    std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void save() const;  // throws std::runtime_error when the file cannot be written

private:
    struct Line {
        std::string text;     // the line as read, or as rebuilt after a change
        std::string section;  // section it lies in (folded), "" before the first
        std::string key;      // folded key, "" for other lines
    };
    std::filesystem::path path_;
    std::vector<Line> lines_;
};

class FormStorage : public QObject {
    Q_OBJECT
public:
    enum Item { Position = 1, Size = 2, State = 4, Placement = Position | Size | State };

    // `fileName` as the window names it: a bare name ("RAPTRANSFER.INI", "PersonelFormTransfer")
    // lands in the suite's settings folder; a name without extension gets ".ini".
    FormStorage(QWidget* window, const QString& fileName, const QString& section,
                int items = Placement);

    // A named value ("Dir1.Text") read from and written back to a control.
    void addValue(const QString& name, std::function<QString()> read,
                  std::function<void(const QString&)> write);

    std::filesystem::path filePath() const { return path_; }
    void restore();  // applies what the file holds; missing entries change nothing
    void save();

    // Folder for bare names: $COURSETOOLS_SETTINGS_DIR, else the user's configuration folder.
    static std::filesystem::path settingsFolder();
    static std::filesystem::path resolve(const QString& fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Value {
        QString name;
        std::function<QString()> read;
        std::function<void(const QString&)> write;
    };
    QPointer<QWidget> window_;
    std::filesystem::path path_;
    QString section_;
    int items_;
    std::vector<Value> values_;
    bool restored_ = false;
};

}  // namespace ui
