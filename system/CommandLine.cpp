#include "system/CommandLine.h"

namespace {

// Options the application object reads itself, and whether each takes the next argument.
struct QtOption
{
    const char *name;
    bool takesValue;
};

constexpr QtOption QtOptions[] = {
    { "platform", true },
    { "platformpluginpath", true },
    { "platformtheme", true },
    { "plugin", true },
    { "display", true },
    { "style", true },
    { "stylesheet", true },
    { "qwindowgeometry", true },
    { "qwindowtitle", true },
    { "qwindowicon", true },
    { "session", true },
    { "name", true },
    { "reverse", false },
    { "nograb", false },
    { "dograb", false },
    { "sync", false },
};

// How many arguments a Qt option at the front takes (0 when it is none). Qt reads "-style" and
// "--style" alike, and "-style=fusion" as well.
int qtOptionLength(const QString &argument)
{
    QString name = argument;
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 2);
    else if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    else
        return 0;
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool inlineValue = equals >= 0;
    if (inlineValue)
        name.truncate(equals);
    for (const QtOption &option : QtOptions) {
        if (name == QLatin1String(option.name))
            return option.takesValue && !inlineValue ? 2 : 1;
    }
    return 0;
}

CommandLineOutcome usageError(const QString &problem)
{
    CommandLineOutcome outcome;
    outcome.run = false;
    outcome.status = 2;
    outcome.errors = QStringLiteral("tapestrel: %1\n\n%2").arg(problem, usageText());
    return outcome;
}

} // namespace

QString usageText()
{
    return QStringLiteral(
        "Usage: tapestrel [--help | --version]\n"
        "Changes the desktop wallpaper from a list of pictures, from an icon in the notification area.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "\n"
        "Without an option Tapestrel starts hidden behind its icon; when it already runs, the new\n"
        "copy ends at once. Qt's own options (-platform, -display, -style, ...) are accepted too.\n");
}

CommandLineOutcome parseCommandLine(const QStringList &arguments, const QString &version)
{
    CommandLineOutcome outcome;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            outcome.run = false;
            outcome.output = usageText();
            return outcome;
        }
        if (argument == QLatin1String("--version")) {
            outcome.run = false;
            outcome.output = QStringLiteral("Tapestrel %1\n").arg(version);
            return outcome;
        }
        if (const int length = qtOptionLength(argument)) {
            if (i + length > arguments.size())
                return usageError(QStringLiteral("option '%1' needs a value").arg(argument));
            i += length - 1;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')))
            return usageError(QStringLiteral("unknown option '%1'").arg(argument));
        return usageError(QStringLiteral("unexpected argument '%1'").arg(argument));
    }
    return outcome;
}
