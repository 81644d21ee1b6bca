/*
 * Converts device text between std::string bytes and QString by Latin-1, one byte per character.
 */
#include "platform/device_text.h"

#include <QByteArray>

namespace quillon {

QString FromDeviceText(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToDeviceText(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace quillon
