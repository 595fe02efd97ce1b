#pragma once

#include "app/MainUnit.h"

#include <QRandomGenerator>

#include <memory>

// A main window as the program block makes it, with a fixed seed.
inline std::unique_ptr<TMainForm> makeMainForm(const QString &helpFile = QStringLiteral("/nonexistent/Tapestrel.html"))
{
    static QRandomGenerator random(1);
    MainFormContext context;
    context.helpFile = helpFile;
    context.random = &random;
    return std::make_unique<TMainForm>(context);
}
