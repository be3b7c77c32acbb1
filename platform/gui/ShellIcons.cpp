/*
 * Finds a picture for a file or folder and returns it as pixels together with its MIME type. The
 * type comes either from the name alone or from the file itself, and the icon theme is asked for
 * its specific icon, then its generic one. If both are missing, a simple shape is painted instead.
 * Whichever source is used, the picture ends up in one 32-bit pixel layout.
 */
#include "platform/gui/ShellIcons.h"

#include "platform/rtl/Cp1252.h"

#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>

namespace qz {

namespace {

// A sheet with a folded corner, or a folder, drawn at `size` pixels.
QImage DrawnIcon(bool folder, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Coordinates below are on a 16-unit grid: at size 32, u is 2 and the edge at 13.5 lands on
  // pixel 27.
  const qreal u = size / 16.0;
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), u));
  if (folder) {
    p.setBrush(QColor(0xE8, 0xB8, 0x40));
    p.drawPolygon(QPolygonF({{1 * u, 3 * u}, {6 * u, 3 * u}, {7.5 * u, 5 * u}, {15 * u, 5 * u}, {15 * u, 13.5 * u},
                             {1 * u, 13.5 * u}}));
  } else {
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({{3 * u, 1 * u}, {10 * u, 1 * u}, {13.5 * u, 4.5 * u}, {13.5 * u, 15 * u},
                             {3 * u, 15 * u}}));
    p.drawPolyline(QPolygonF({{10 * u, 1 * u}, {10 * u, 4.5 * u}, {13.5 * u, 4.5 * u}}));
  }
  return image;
}

PixelBuffer ToBuffer(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  PixelBuffer out(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::copy(row, row + image.width(), &out.at(0, y));
  }
  out.hasAlpha = true;
  return out;
}

}  // namespace

ShellIcon ShellFileIcon(const AnsiString& path, bool byName, bool folder, int size) {
  const QString name = QString::fromStdString(AnsiToUtf8(path));
  static const QMimeDatabase mimes;
  QMimeType type;
  if (byName) {
    type = folder ? mimes.mimeTypeForName(QStringLiteral("inode/directory"))
                  : mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  } else {
    type = mimes.mimeTypeForFile(QFileInfo(name));
    // The file's own type overrides the caller's flag, so the drawn fallback matches what is on
    // disk.
    folder = type.name() == QStringLiteral("inode/directory");
  }
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  // A theme may deliver a pixmap of another size than requested; the final scaling guarantees size
  // x size.
  const QImage image = icon.isNull() ? DrawnIcon(folder, size) : icon.pixmap(size, size).toImage().scaled(size, size);
  return {type.name().toStdString(), ToBuffer(image)};
}

}  // namespace qz
