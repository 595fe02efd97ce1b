// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/Desktop.h"

// Stands in where no desktop we can set was found, or where one was recognised that draws its
// own background and has no backend here yet. Every use fails with Reason: setting the root
// window under such a desktop would be hidden by it, and a wallpaper that was not set must
// never look as if it had been.
class UnavailableDesktop : public Desktop
{
public:
    UnavailableDesktop(QString Name, QString reason);

    QString name() const override;
    void showWallpaper(const ShownWallpaper &wallpaper) override;
    ShownWallpaper currentWallpaper() override;

private:
    [[noreturn]] void refuse() const;

    QString m_name;
    QString m_reason;
};
