// pebblecraft-cli: makes mosaics, plans and libraries without a window.

#include "arguments.h"
#include "commands.h"
#include "native_paths.h"

#include <QGuiApplication>
#include <cstdio>

namespace {
// The platform's own diagnostics (image decoder remarks, runtime folder notes)
// would mix with the program's one-line messages; show them only on request.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("PEBBLECRAFT_DEBUG"))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(QuietMessages);
    // Runs on machines without a display unless a platform is chosen explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pebblecraft"));
    // Read from argv (which the application has taken its own options out
    // of) rather than arguments(), so that file names that are not UTF-8
    // reach their files: see native_paths.h.
    const QStringList args = pccli::ArgumentsFromArgv(argc, argv);
    try {
        return pccli::Run(args);
    } catch (const pccli::UsageError& e) {
        std::fprintf(stderr, "pebblecraft-cli: %s\n\n%s", pccli::ForTerminal(e.Message).constData(),
                     qPrintable(pccli::UsageText()));
        return 2;
    } catch (const pccli::Failure& e) {
        std::fprintf(stderr, "pebblecraft-cli: %s\n", pccli::ForTerminal(e.Message).constData());
        return 1;
    } catch (const pccli::Interrupted&) {
        std::fprintf(stderr, "\npebblecraft-cli: interrupted; the file being written was left as it was\n");
        return 130;
    }
}
