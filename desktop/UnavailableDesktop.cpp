// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/UnavailableDesktop.h"

#include "system/AppError.h"

UnavailableDesktop::UnavailableDesktop(QString Name, QString reason)
    : m_name(std::move(Name))
    , m_reason(std::move(reason))
{ }

QString UnavailableDesktop::name() const
{
    return m_name;
}

// Throws a new AppError with the stored reason on each call, so a caller never gets a result back.
void UnavailableDesktop::refuse() const
{
    throw AppError(m_reason);
}

void UnavailableDesktop::showWallpaper(const ShownWallpaper &)
{
    refuse();
}

ShownWallpaper UnavailableDesktop::currentWallpaper()
{
    // No return value is needed after this, since refuse is declared noreturn.
    refuse();
}
