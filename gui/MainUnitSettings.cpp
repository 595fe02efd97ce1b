// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving the list and the options: the settings hive, key Software\Orvendale\Tapestrel.

#include "gui/ErrorBox.h"
#include "gui/MainUnit.h"
#include "system/AppError.h"

void TMainForm::LoadSettings(bool &Enabled)
{
    // The list view and the options show what was read, also when the load stops part-way.
    QString problem;
    try {
        problem = m_core.settings.LoadSettings(collection(), rotation(), Enabled, FPreview);
    } catch (const AppError &) {
        showRotationOptions();
        RefreshList();
        throw;
    }
    showRotationOptions();
    RefreshList();
    // A file that did not parse was set aside and the defaults are in use: say where it is.
    if (!problem.isEmpty())
        throw AppError(problem);
}

void TMainForm::SaveSettings()
{
    // A save before the list is there would store an empty one.
    finishLoading();
    // The save itself succeeded when the file had been changed by another program into something
    // that does not parse and was set aside first: that is told, not raised (Exit goes on).
    if (const QString setAside = m_core.saves.saveNow(SettingsSnapshot(collection(), rotation(), FPreview));
        !setAside.isEmpty())
        showErrorBox(setAside);
}

void TMainForm::requestSave()
{
    finishLoading();
    m_core.saves.request(SettingsSnapshot(collection(), rotation(), FPreview, m_core.saves.spareList()));
}

void TMainForm::followSaves()
{
    // A save that ran while the window went on is told as SaveSettings tells its own.
    connect(&m_core.saves, &SaveQueue::finished, this, [](const QString &error, const QString &setAside) {
        if (!error.isEmpty())
            showErrorBox(error);
        else if (!setAside.isEmpty())
            showErrorBox(setAside);
    });
}
