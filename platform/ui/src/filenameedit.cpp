#include "ui/filenameedit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStyle>

namespace ui {

BrowseEdit::BrowseEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_);
    layout->addWidget(button_);
    button_->setText(QStringLiteral("..."));
    button_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    setSizePolicy(edit_->sizePolicy());
    connect(edit_, &QLineEdit::textChanged, this, &BrowseEdit::textChanged);
    connect(button_, &QToolButton::clicked, this, &BrowseEdit::browse);
}

void BrowseEdit::browse() {
    std::optional<QString> chosen = chooser_ ? chooser_(text()) : runDialog(text());
    if (!chosen || chosen->isEmpty()) return;
    // The plain path: a quoted name would name no file.
    edit_->setText(QDir::toNativeSeparators(*chosen));
    edit_->setFocus(Qt::OtherFocusReason);
}

QString BrowseEdit::startFolder(const QString& current) {
    if (current.trimmed().isEmpty()) return QString();
    QFileInfo info(current);
    if (info.isDir()) return info.absoluteFilePath();
    if (info.absoluteDir().exists()) return info.absolutePath();
    return QString();
}

FileNameEdit::FileNameEdit(QWidget* parent) : BrowseEdit(parent) {
    browseButton()->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
}

std::optional<QString> FileNameEdit::runDialog(const QString& current) {
    // Qt's own text, so that it speaks the language of the loaded translations.
    QFileDialog dialog(this, QString(), startFolder(current), QFileDialog::tr("All Files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (QFileInfo(current).isFile()) dialog.selectFile(current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

FolderEdit::FolderEdit(QWidget* parent) : BrowseEdit(parent) {
    browseButton()->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
}

std::optional<QString> FolderEdit::runDialog(const QString& current) {
    QString folder = QFileDialog::getExistingDirectory(this, QString(), startFolder(current));
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

}  // namespace ui
