#pragma once

#include <QString>

// A name as the user typed it, without white space and line ends at either end (any Unicode blank and
// every line-end character), the way names are trimmed before they are stored or compared.
QString trimmedName(const QString& text);
