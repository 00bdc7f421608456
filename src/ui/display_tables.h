#pragma once
// The display-text tables beside the built-in English one, read from the
// program's resources (texts/<code>.txt, UTF-8, one "key=text" line each;
// empty lines and lines starting with "#" are left out). A key is a key of
// the English table or, for a caption that has no entry there, the English
// caption itself.

#include <QString>
#include <QStringList>

namespace pc {

// The lines of the table for the language code; empty when there is none.
QStringList ResourceTableLines(const QString& languageCode);

} // namespace pc
