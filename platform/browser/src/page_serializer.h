#pragma once
// Page text as the old browser wrote its document tree, made by a script that walks the
// DOM in an isolated world (page scripts cannot change it):
// - tag names in capitals, end tags kept, none for void elements ("<BR>");
// - attribute names as parsed; a value without blanks, quotes, "=", "<", ">" or "`" stands
//   without quotes, any other in double quotes; an empty value leaves the name alone;
// - the style attribute rebuilt from the element's style declarations: property names in
//   capitals, "NAME: value" joined by "; ", DISPLAY, FONT-WEIGHT, WIDTH, COLOR, HEIGHT first
//   in that order, the others after them in their own order;
// - text with "&", "<", ">" escaped and a non-breaking space as "&nbsp;"; script and style
//   text as is; comments kept;
// - nothing added between tags; whitespace-only text where HTML renders none (directly in
//   HTML, HEAD, TABLE, THEAD, TBODY, TFOOT, TR) left out, as the old engine's tree held none.
#include <QString>

namespace browser::detail {

// An expression whose value is the page text of the document, or null without one.
QString serializeDocumentScript();

// `value` as a JavaScript string literal (JSON escaping, line and paragraph separators too).
QString jsStringLiteral(const QString& value);

}  // namespace browser::detail
