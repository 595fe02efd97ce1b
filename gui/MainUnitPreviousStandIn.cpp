// TEMPORARY STAND-IN, to be deleted when the history's Previous picture comes: it refuses, so
// that tapestrel --previous and D-Bus Previous already reach the handler they will call.

#include "gui/MainUnit.h"
#include "system/AppError.h"

void TMainForm::ActionPreviousPictureExecute(QObject *)
{
    throw AppError(QStringLiteral("Previous picture is not available in this build"));
}
