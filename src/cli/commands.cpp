#include "commands.h"

#include "arguments.h"
#include "engine/workspace.h"
#include "tilelib/tilelib.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>

namespace pccli {

QString UsageText()
{
    return QStringLiteral(
        "usage:\n"
        "  pebblecraft-cli libs\n"
        "      the library list, one line per library\n"
        "  pebblecraft-cli info LIB\n"
        "      the information lines of a library\n"
        "  pebblecraft-cli make PICTURE -o OUT [options]\n"
        "      make a mosaic; OUT's extension picks the format (.png .jpg .bmp)\n"
        "  pebblecraft-cli open FILE.fmp -o OUT [--ids] [--brief F] [--quote F] [--workplan DIR ...]\n"
        "      load a saved project and write the same outputs\n"
        "  pebblecraft-cli build-lib FOLDER --name NAME [options] SAMPLE...\n"
        "      build a library folder from sample pictures\n"
        "  pebblecraft-cli --help\n");
}

namespace {

void Print(const QString& line) { std::fprintf(stdout, "%s\n", qPrintable(line)); }

void StartWorkspace(pc::Workspace& ws)
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ws.Start(QCoreApplication::applicationDirPath(), documents);
}

int CommandLibs(const QStringList& args)
{
    Arguments a(args, {}, {});
    if (!a.Positional().isEmpty())
        throw UsageError{QStringLiteral("libs takes no arguments")};
    pc::Workspace ws;
    StartWorkspace(ws);
    for (const QString& line : ws.ListTileLibs())
        Print(line);
    return 0;
}

} // namespace

int Run(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError{QStringLiteral("no command given")};
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fprintf(stdout, "%s", qPrintable(UsageText()));
        return 0;
    }
    if (command == QLatin1String("libs"))
        return CommandLibs(rest);
    throw UsageError{QStringLiteral("unknown command \"%1\"").arg(command)};
}

} // namespace pccli
