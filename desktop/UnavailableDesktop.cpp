#include "desktop/UnavailableDesktop.h"

#include "system/AppError.h"

UnavailableDesktop::UnavailableDesktop(QString Name, QString Reason)
    : m_name(std::move(Name))
    , m_reason(std::move(Reason))
{ }

QString UnavailableDesktop::Name() const
{
    return m_name;
}

void UnavailableDesktop::refuse() const
{
    throw AppError(m_reason);
}

void UnavailableDesktop::ShowWallpaper(const ShownWallpaper &)
{
    refuse();
}

ShownWallpaper UnavailableDesktop::CurrentWallpaper()
{
    refuse();
}
