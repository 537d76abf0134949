#pragma once
#include <QString>

// The "_xHHHH_" escape of cell text in Office Open XML workbooks. A character that XML 1.0 cannot
// carry (control characters other than tab and line feed, a lone surrogate, U+FFFE, U+FFFF) is
// written as "_xHHHH_"; a carriage return too, since an XML reader turns it into a line feed; text
// that already looks like an escape gets its underscore escaped ("_x0041_" -> "_x005F_x0041_"), so
// that every reader gives back the text that was written.
namespace vort::sheet {

// The text as it goes into a <t> or <v> element, before the XML entities; s itself when nothing
// needs escaping.
QString escapeCellText(const QString& s);
// The reverse: every "_xHHHH_" (lower-case x, four hex digits) decoded.
QString unescapeCellText(const QString& s);

} // namespace vort::sheet
