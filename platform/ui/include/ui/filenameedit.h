#pragma once
// An edit for a file name or a folder with a browse button beside it. The browse puts the
// chosen path into the edit as it is, never quoted, whatever characters it holds.
#include <QLineEdit>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace ui {

class BrowseEdit : public QWidget {
    Q_OBJECT
public:
    QString text() const { return edit_->text(); }
    void setText(const QString& text) { edit_->setText(text); }
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* browseButton() const { return button_; }

    // Stands in for the dialog (tests, or a tool's own choice): gets the current text and
    // returns the chosen path, or nothing when the choice was cancelled.
    using Chooser = std::function<std::optional<QString>(const QString& current)>;
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

    // What the button does: ask for a path and put it into the edit.
    void browse();

signals:
    void textChanged(const QString& text);

protected:
    explicit BrowseEdit(QWidget* parent);
    virtual std::optional<QString> runDialog(const QString& current) = 0;
    // The folder a dialog opens in: the text's folder when it exists.
    static QString startFolder(const QString& current);

private:
    QLineEdit* edit_;
    QToolButton* button_;
    Chooser chooser_;
};

// The browse button opens a file-open dialog over all files; a name that does not exist
// yet may be typed into it.
class FileNameEdit : public BrowseEdit {
    Q_OBJECT
public:
    explicit FileNameEdit(QWidget* parent = nullptr);

protected:
    std::optional<QString> runDialog(const QString& current) override;
};

// The browse button opens a folder dialog.
class FolderEdit : public BrowseEdit {
    Q_OBJECT
public:
    explicit FolderEdit(QWidget* parent = nullptr);

protected:
    std::optional<QString> runDialog(const QString& current) override;
};

}  // namespace ui
