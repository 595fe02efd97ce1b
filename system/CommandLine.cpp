// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/CommandLine.h"

namespace {

// Options the application object reads itself, and whether each takes the next argument.
struct QtOption
{
    const char *name;
    bool takesValue;
};

// Names are stored without dashes because qtOptionLength strips one or two before comparing. A
// wrong takesValue would make the parser swallow the following argument, or reject the option's
// value as an unexpected argument.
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

// The commands for the running copy, as options without their dashes.
constexpr const char *Verbs[] = { "next", "previous", "pause", "resume", "toggle", "status" };

// Gives the bare command name, or an empty string for anything else. Only the exact two-dash form
// counts, so "next", "-next" and "--next=1" are not commands and end as usage errors in
// parseCommandLine.
QString verbOf(const QString &argument)
{
    if (!argument.startsWith(QLatin1String("--")))
        return {};
    for (const char *verb : Verbs) {
        if (QStringView(argument).mid(2) == QLatin1String(verb))
            return QString::fromLatin1(verb);
    }
    return {};
}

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
    // Only the first equals sign splits name from value, so a value may hold more of them.
    // "-style=fusion" is looked up as "style" and takes 1 argument; "-style" followed by "fusion"
    // takes 2.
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

// Starts from a fresh outcome, so a command or --json collected before the error is dropped.
CommandLineOutcome usageError(const QString &problem)
{
    CommandLineOutcome outcome;
    outcome.run = false;
    outcome.status = 2;
    // Both texts go in through one arg() call, so a "%2" typed by the user inside the problem
    // stays as typed instead of being replaced.
    outcome.errors = QStringLiteral("tapestrel: %1\n\n%2").arg(problem, usageText());
    return outcome;
}

} // namespace

QString usageText()
{
    return QStringLiteral(
        "Usage: tapestrel [--help | --version]\n"
        "       tapestrel --next | --previous | --pause | --resume | --toggle | --status [--json]\n"
        "Changes the desktop wallpaper from a list of pictures, from an icon in the notification area.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "\n"
        "Commands for the running Tapestrel (they start nothing):\n"
        "      --next      show the next picture\n"
        "      --previous  show the picture before\n"
        "      --pause     stop the rotation\n"
        "      --resume    start the rotation\n"
        "      --toggle    stop or start the rotation\n"
        "      --status    print active, interval, order and the shown picture's name, file and\n"
        "                  style, one per line (a backslash, line feed or carriage return in a\n"
        "                  value as \\\\, \\n, \\r)\n"
        "      --json      with --status: print them as one JSON object\n"
        "A command ends with status 0 when done, 1 when refused (the reason on standard error) and\n"
        "3 when Tapestrel is not running.\n"
        "\n"
        "Without an option Tapestrel starts hidden behind its icon; when it already runs, the new\n"
        "copy ends at once. Qt's own options (-platform, -display, -style, ...) are accepted too.\n");
}

// Works in one pass from left to right, and the first help, version or error ends it: "--help
// --bogus" prints the help, while "--bogus --help" is a usage error.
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
        if (const QString verb = verbOf(argument); !verb.isEmpty()) {
            // Repeating the same command is accepted; only two different ones conflict.
            if (!outcome.verb.isEmpty() && outcome.verb != verb)
                return usageError(
                    QStringLiteral("one command at a time: '--%1' and '%2'").arg(outcome.verb, argument));
            outcome.verb = verb;
            continue;
        }
        if (argument == QLatin1String("--json")) {
            outcome.json = true;
            continue;
        }
        if (const int length = qtOptionLength(argument)) {
            // A value is missing when the option is last: with "-style" alone, i is 0 and the
            // length 2 exceeds the size 1.
            if (i + length > arguments.size())
                return usageError(QStringLiteral("option '%1' needs a value").arg(argument));
            // The loop's own ++i makes the last step. The value is skipped unread, so in "-style
            // --help" the second word is the style's value and no help is shown.
            i += length - 1;
            continue;
        }
        // Has to come after the Qt options, which start with a dash as well.
        if (argument.startsWith(QLatin1Char('-')))
            return usageError(QStringLiteral("unknown option '%1'").arg(argument));
        return usageError(QStringLiteral("unexpected argument '%1'").arg(argument));
    }
    // Checked after the loop so that --json may stand before or after --status. With no command
    // the verb is empty, so --json alone is refused too.
    if (outcome.json && outcome.verb != QLatin1String("status"))
        return usageError(QStringLiteral("'--json' goes with '--status' only"));
    // A command is answered by the running copy, not by starting this one.
    if (!outcome.verb.isEmpty())
        outcome.run = false;
    return outcome;
}
