#include "page_serializer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace browser::detail {

namespace {

const char* const kSerializer = R"JS(
(function () {
  var VOID = {AREA:1, BASE:1, BASEFONT:1, BGSOUND:1, BR:1, COL:1, EMBED:1, FRAME:1, HR:1,
              IMG:1, INPUT:1, KEYGEN:1, LINK:1, META:1, PARAM:1, SOURCE:1, TRACK:1, WBR:1};
  var RAW = {SCRIPT:1, STYLE:1, XMP:1, IFRAME:1, NOEMBED:1, NOFRAMES:1, PLAINTEXT:1,
             NOSCRIPT:1};
  var NO_BLANK_TEXT = {HTML:1, HEAD:1, TABLE:1, THEAD:1, TBODY:1, TFOOT:1, TR:1};
  var STYLE_FIRST = ['display', 'font-weight', 'width', 'color', 'height'];

  function escText(s) {
    return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
            .replace(/\u00a0/g, '&nbsp;');
  }
  function attrValue(s) {
    var e = s.replace(/&/g, '&amp;');
    if (e !== '' && !/[\s"'=<>`]/.test(e)) return e;
    return '"' + e.replace(/"/g, '&quot;') + '"';
  }
  // Declarations of a cssText, split at ";" outside quotes and brackets.
  function declarations(css) {
    var out = [], cur = '', quote = '', depth = 0;
    for (var i = 0; i < css.length; i++) {
      var c = css[i];
      if (quote) { if (c === '\\') { cur += c + (css[++i] || ''); continue; }
                   if (c === quote) quote = ''; }
      else if (c === '"' || c === "'") quote = c;
      else if (c === '(') depth++;
      else if (c === ')') depth--;
      else if (c === ';' && depth === 0) { out.push(cur); cur = ''; continue; }
      cur += c;
    }
    out.push(cur);
    var decls = [];
    for (var j = 0; j < out.length; j++) {
      var d = out[j].trim();
      var colon = d.indexOf(':');
      if (colon <= 0) continue;
      decls.push({name: d.substring(0, colon).trim().toLowerCase(),
                  value: d.substring(colon + 1).trim(), at: j});
    }
    return decls;
  }
  function styleText(el) {
    var decls = declarations(el.style.cssText);
    function rank(d) {
      var r = STYLE_FIRST.indexOf(d.name);
      return r < 0 ? STYLE_FIRST.length : r;
    }
    decls.sort(function (a, b) { return rank(a) - rank(b) || a.at - b.at; });
    return decls.map(function (d) { return d.name.toUpperCase() + ': ' + d.value; }).join('; ');
  }
  function write(node, parentTag, out) {
    switch (node.nodeType) {
      case 1: {
        var tag = node.tagName.toUpperCase();
        out.push('<', tag);
        for (var i = 0; i < node.attributes.length; i++) {
          var a = node.attributes[i];
          var v = a.name.toLowerCase() === 'style' && node.style ? styleText(node) : a.value;
          out.push(' ', a.name);
          if (v !== '') out.push('=', attrValue(v));
        }
        out.push('>');
        if (VOID[tag]) return;
        for (var c = node.firstChild; c; c = c.nextSibling) write(c, tag, out);
        out.push('</', tag, '>');
        return;
      }
      case 3:
        if (NO_BLANK_TEXT[parentTag] && !/[^ \t\n\f\r]/.test(node.data)) return;
        out.push(RAW[parentTag] ? node.data : escText(node.data));
        return;
      case 8:
        out.push('<!--', node.data, '-->');
        return;
    }
  }
  var el = document.body || document.documentElement;
  if (!el) return null;
  while (el.parentElement) el = el.parentElement;
  var out = [];
  write(el, '', out);
  return out.join('');
})()
)JS";

}  // namespace

QString serializeDocumentScript() { return QString::fromUtf8(kSerializer); }

QString jsStringLiteral(const QString& value) {
    QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    // JSON allows these two raw; older script engines end a line at them.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

}  // namespace browser::detail
