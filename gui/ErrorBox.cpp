#include "gui/ErrorBox.h"

#include "system/ErrorText.h"

#include <QMessageBox>

void ShowErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tapestrel"), ErrorBoxText(message), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
