// SPDX-License-Identifier: GPL-3.0-or-later
// Commands on the collection: add, edit, delete, clear, take over the desktop's wallpaper, the
// list view's keys and double-click, and the About box.

#include <QCheckBox>
#include <QGuiApplication>
#include <QTableView>

#include "desktop/WPProc.h"
#include "gui/ConfirmBox.h"
#include "gui/MainUnit.h"
#include "gui/dialogs/AboutUnit.h"
#include "gui/dialogs/EditUnit.h"

void TMainForm::LoadPreview(TEditForm &Form)
{
    Form.PreviewBox->setChecked(FPreview);
}

void TMainForm::StorePreview(TEditForm &Form)
{
    FPreview = Form.PreviewBox->isChecked();
}

void TMainForm::AddWallpaper()
{
    TEditForm form(this);
    form.setWindowTitle(QStringLiteral("New Wallpaper"));
    LoadPreview(form);
    if (form.exec() == QDialog::Accepted)
        AppendItem(form.GetWallpaperName(), form.GetFileName(), form.GetStyle());
    // The Preview box is kept whether the dialog was confirmed or not.
    StorePreview(form);
}

void TMainForm::EditWallpaper()
{
    if (!collection().hasCurrent())
        return;
    TEditForm form(this);
    form.setWindowTitle(QStringLiteral("Edit Wallpaper"));
    LoadPreview(form);
    const TWallpaperItem &item = *collection().currentItem();
    // The entry that was current when the dialog opened is the one changed.
    EntryRef edited { item.Id, collection().current() };
    // The name first: an entry stored without a name gets its path as name from SetFileName.
    form.SetWallpaperName(item.Name);
    form.SetFileName(item.FileName);
    form.SetStyle(item.Style);
    if (form.exec() == QDialog::Accepted) {
        collection().editEntry(
            collection().find(edited), form.GetWallpaperName(), form.GetFileName(), form.GetStyle());
        RefreshList();
    }
    StorePreview(form);
}

void TMainForm::DeleteWallpaper()
{
    if (!collection().hasCurrent())
        return;
    if (!confirm(QStringLiteral("Sure to delete this wallpaper?")))
        return;
    // The entry after it becomes current; after the last one, the new last one.
    collection().deleteCurrent();
    RefreshList();
}

void TMainForm::ActionAddExecute(QObject *)
{
    AddWallpaper();
}

void TMainForm::ActionEditExecute(QObject *)
{
    EditWallpaper();
}

void TMainForm::ActionDelExecute(QObject *)
{
    DeleteWallpaper();
}

void TMainForm::ActionClearListExecute(QObject *)
{
    finishLoading(); // what is cleared is the whole list
    if (!confirm(QStringLiteral("Sure to delete ALL wallpapers?")))
        return;
    ClearItems();
    RefreshList();
}

void TMainForm::ActionAddCurrExecute(QObject *)
{
    // The desktop is only read.
    TWPItem current;
    GetWallpaper(*m_core.desktop, current);
    AppendItem("Windows wallpaper", current.FileName, current.Style);
}

void TMainForm::ListViewDblClick(QObject *)
{
    if (collection().isEmpty())
        return;
    if (rotation().active())
        SelectFromList();
    else
        EditWallpaper();
}

void TMainForm::ListViewKeyDown(QObject *, int Key, Qt::KeyboardModifiers Shift)
{
    // Only plain keys (the keypad's Enter counts as plain), only while rotation is stopped; the
    // key goes on to the list either way.
    if ((Shift & ~Qt::KeypadModifier) != Qt::NoModifier || QGuiApplication::mouseButtons() != Qt::NoButton
        || rotation().active())
        return;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EditWallpaper();
        break;
    case Qt::Key_Space:
        ShowCurrent();
        break;
    case Qt::Key_Insert:
        AddWallpaper();
        break;
    case Qt::Key_Delete:
        DeleteWallpaper();
        break;
    default:
        break;
    }
}

void TMainForm::ActionAboutExecute(QObject *)
{
    // A fresh box each time, so the version is read anew.
    TAboutBox box(m_context.executable, desktopLinkOpener(), this);
    box.exec();
}
