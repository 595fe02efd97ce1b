#pragma once

#include "platform/AppError.h"
#include "platform/desktop/Desktop.h"

#include <QByteArrayList>
#include <QMap>

// Stands in for the desktop where the main window's logic is tested: keeps the values it is
// given, and notes each wallpaper it is asked to show. It can be told to refuse the next one.
class RecordingDesktop : public Desktop
{
public:
    QString Name() const override { return QStringLiteral("recording desktop"); }
    void OpenKey() override { }
    QByteArray ReadString(const QByteArray &name, const QByteArray &fallback) override
    {
        return m_values.value(name, fallback);
    }
    void WriteString(const QByteArray &name, const QByteArray &value) override { m_values[name] = value; }
    void CloseKey() override { }
    void TakeUp() override
    {
        if (refuse) {
            refuse = false;
            throw AppError(QStringLiteral("The desktop refused %1").arg(QString::fromUtf8(m_values.value("Wallpaper"))));
        }
        shown << m_values.value("Wallpaper");
    }

    void clear()
    {
        m_values.clear();
        shown.clear();
        refuse = false;
    }

    QByteArrayList shown; // the wallpapers taken up, in order
    bool refuse = false;

private:
    QMap<QByteArray, QByteArray> m_values;
};
