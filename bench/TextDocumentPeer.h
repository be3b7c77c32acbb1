// QTextDocument as the peer of the rich text benchmarks: the same Arial text, laid out by the toolkit.
#pragma once

#include <QFont>
#include <QTextCursor>
#include <QTextDocument>

#include <string>

namespace qz::bench {

// Arial at `pixels` pixels as the document's font, lines broken at `width` pixels.
inline void SetPeerFont(QTextDocument& doc, int pixels, int width) {
  QFont font("Arial");
  font.setPixelSize(pixels);
  doc.setDefaultFont(font);
  doc.setTextWidth(width);
}

// Appends `count` paragraphs, the n-th holding text(n), to an empty document.
template <typename Text>
void AddPeerParagraphs(QTextDocument& doc, int count, Text text) {
  QTextCursor cursor(&doc);
  for (int i = 0; i < count; ++i) {
    if (i) cursor.insertBlock();
    cursor.insertText(QString::fromStdString(text(i)));
  }
}

}  // namespace qz::bench
