// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QSize>

#include "core/WallpaperItem.h"
#include "gui/dialogs/PreviewDrawer.h"

class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The primary screen's size in device pixels: the size a wallpaper is laid out on.
QSize primaryScreenSize();

// The folder part of a file field's text, where the file dialog starts ("" lets the dialog
// choose), and the name part it proposes. "/home/ana/Sea.jpg" gives "/home/ana" and "Sea.jpg";
// "/Sea.jpg" gives "/"; a bare name gives "" and the name.
QByteArray browseFolderPart(const QByteArray &text);
QByteArray browseNamePart(const QByteArray &text);

// The modal dialog in which the user edits one wallpaper entry: name, file and style, beside a
// preview of how the picture will sit on the screen. The caller fills it (name first, then file,
// then style), runs it with exec() and reads it back on OK; PreviewBox is read after OK and
// Cancel alike. Nothing is read from disk until the dialog is shown.
class TEditForm : public QDialog
{
    Q_OBJECT

public:
    // DesktopColour fills the preview around the picture (black when invalid); screenSize gives
    // the screen the preview stands for, asked anew on every update.
    explicit TEditForm(QWidget *owner, QColor desktopColour = QColor(),
        std::function<QSize()> screenSize = primaryScreenSize);
    ~TEditForm() override;

    // Components, by the names they are known by.
    QLabel *Label1 = nullptr;
    QLineEdit *FileNameEdit = nullptr;
    QFileDialog *OpenDialog = nullptr;
    QToolButton *OpenButton = nullptr;
    QGroupBox *TypeGroup = nullptr;
    QButtonGroup *TypeButtons = nullptr; // the radio items of TypeGroup, ids 0..4 (the style codes)
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *NameEdit = nullptr;
    QCheckBox *PreviewBox = nullptr;
    QLabel *Image = nullptr;

    QByteArray GetWallpaperName() const;
    void SetWallpaperName(const QByteArray &Value);
    QByteArray GetFileName() const;
    // Also names the entry after the file when it has no name yet.
    void SetFileName(const QByteArray &Value);
    TWallpaperStyle GetStyle() const;
    // Codes past the last style (5..255) leave the choice as it is.
    void SetStyle(TWallpaperStyle Style);

    // Runs OpenDialog modally and gives its result; tests put a stand-in here.
    void setOpenDialogRunner(std::function<int(QFileDialog &)> runner);

    // The preview as drawn last; null before the dialog has first been shown. Waits for a drawing
    // that is still running.
    QImage previewPicture() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void FormCreate();
    void FormDestroy();
    void FormShow();
    void FileNameEditChange();
    void TypeGroupClick();
    void PreviewBoxClick();
    void OpenButtonClick();
    void FileNameEditKeyDown(QKeyEvent *Key);
    void ClearPreview();
    void UpdatePreview();
    void BrowseFile();

    // Draws the preview away from the dialog's thread (a large picture takes a while).
    std::unique_ptr<PreviewDrawer> FPreview;
    // The bytes last given for each field. A name or path that is not valid UTF-8 cannot be
    // shown exactly; while the user leaves its field alone, it is given back byte for byte.
    QByteArray FNameBytes;
    QByteArray FFileNameBytes;
    QImage FBitmap;
    QColor FDesktopColour;
    std::function<QSize()> FScreenSize;
    std::function<int(QFileDialog &)> FRunOpenDialog;
};
