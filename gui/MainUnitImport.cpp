// SPDX-License-Identifier: GPL-3.0-or-later
// Adding every picture of a folder at once.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>

#include "desktop/WPProc.h"
#include "gui/ConfirmBox.h"
#include "gui/MainUnit.h"
#include "gui/dialogs/ProgressCounter.h"
#include "gui/dialogs/ProgressUnit.h"
#include "system/FolderListing.h"

namespace {

// More pictures than this and the import shows its progress, with a button to stop it.
constexpr int QuietCount = 10;

// The rest of the program is given its turn (events pumped) at most this often: once per display
// frame keeps the progress dialog and its Stop button live at a small fraction of the cost of
// pumping after every file.
constexpr qint64 PumpMilliseconds = 16;

} // namespace

void TMainForm::ActionAddDirExecute(QObject *)
{
    const QString chosen = m_context.browseForFolder(this);
    if (chosen.isEmpty())
        return;
    QByteArray folder = QFile::encodeName(chosen);
    if (!folder.endsWith('/'))
        folder += '/'; // the root keeps its single separator

    int count = 0;
    QPointer<TProgressForm> progress;
    ProgressCounter *counter = nullptr;
    // Regular files, not hidden, in byte order of their names; subfolders are never entered. A
    // folder that cannot be listed has no entries.
    const FolderListing listing(folder);
    {
        // The rest of the program stays live while files are added (the queue is pumped once per
        // display frame, and at once when the progress dialog appears, so that it shows and its
        // Stop button works from the start), and the list view follows the new entries once per
        // display frame.
        const ListViewHold hold(*this);
        QElapsedTimer sincePump;
        sincePump.start();
        for (qsizetype i = 0; i < listing.count(); ++i) {
            // Stopped: the button or the close box hid the progress dialog.
            if (counter && (!progress || !progress->isVisible()))
                break;
            bool justShown = false;
            const QByteArray name = listing.name(i);
            if (IsImageFile(name)) {
                AppendItem(folder + name, folder + name, WallpaperStyle::Center);
                ++count;
                if (count > QuietCount) {
                    if (!progress) {
                        progress = new TProgressForm(this);
                        progress->Button->setText(QStringLiteral("Stop"));
                        counter = new ProgressCounter(progress->Text);
                        counter->setCount(count);
                        progress->show();
                        justShown = true;
                    } else {
                        counter->setCount(count);
                    }
                }
            }
            if (justShown || sincePump.elapsed() >= PumpMilliseconds) {
                QCoreApplication::processEvents();
                sincePump.start();
            }
        }
    }
    if (progress) {
        if (progress->isVisible())
            progress->close();
        delete progress;
    }

    QString message = count == 0 ? QStringLiteral("No wallpapers in this folder.")
                                 : QStringLiteral("%1 wallpapers have been added.").arg(count);
    // Names the program's texts cannot hold are not silently lost.
    if (listing.skippedCount() > 0)
        message += listing.skippedCount() == 1
            ? QStringLiteral(" 1 file was skipped because its name is not valid UTF-8.")
            : QStringLiteral(" %1 files were skipped because their names are not valid UTF-8.")
                  .arg(listing.skippedCount());
    showMessage(message);
}
