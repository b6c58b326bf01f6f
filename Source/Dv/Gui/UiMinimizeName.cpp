// Shortening a path to a width.
#include "UiMinimizeName.h"

#include <QFontMetrics>

QString UiMinimizeName(const QString& Text, const QFontMetrics& Metrics, int MaxWidth)
{
  if (Metrics.horizontalAdvance(Text) <= MaxWidth) return Text;
  const QString ellipsis = QStringLiteral("...");
  // Drop leading folders one at a time: ".../rest".
  qsizetype from = Text.indexOf(u'/', Text.startsWith(u'/') ? 1 : 0);
  while (from >= 0) {
    const QString candidate = ellipsis + Text.mid(from);
    if (Metrics.horizontalAdvance(candidate) <= MaxWidth) return candidate;
    from = Text.indexOf(u'/', from + 1);
  }
  // Not even the name fits: keep as much of its end as does.
  const qsizetype slash = Text.lastIndexOf(u'/');
  const QString name = Text.mid(slash + 1);
  qsizetype low = 0, high = name.size();  // characters kept from the end
  while (low < high) {
    const qsizetype mid = (low + high + 1) / 2;
    if (Metrics.horizontalAdvance(ellipsis + name.right(mid)) <= MaxWidth)
      low = mid;
    else
      high = mid - 1;
  }
  // Never split a surrogate pair.
  if (low > 0 && low < name.size() && name.at(name.size() - low).isLowSurrogate()) --low;
  return ellipsis + name.right(low);
}
