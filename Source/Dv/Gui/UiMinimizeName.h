// Shortening a path to a width by dropping leading folders.
#pragma once

#include <QString>

class QFontMetrics;

// Text when it fits in MaxWidth pixels of Metrics; else its leading folders
// are replaced by "..." one at a time ("/a/b/c.txt", ".../b/c.txt",
// ".../c.txt") until it fits; when even the name alone does not fit, the
// name's end is kept behind "..." as far as it fits ("...txt"), and "..."
// alone when nothing of it does.
QString UiMinimizeName(const QString& Text, const QFontMetrics& Metrics, int MaxWidth);
