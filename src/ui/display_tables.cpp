#include "ui/display_tables.h"

#include <QFile>

static void RegisterTextResources() { Q_INIT_RESOURCE(texts); }

namespace pc {

QStringList ResourceTableLines(const QString& languageCode)
{
    RegisterTextResources();
    QStringList lines;
    QFile file(QStringLiteral(":/texts/%1.txt").arg(languageCode));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString l = line;
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
            continue;
        // "\n" in a line stands for a line break in the key or the text.
        lines << l.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }
    return lines;
}

} // namespace pc
