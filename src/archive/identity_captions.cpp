/*
 * Turns the model and firmware captions that older schema versions stored as text into typed
 * values during migration. TypeIdentityCaptions first reads every logger with a non-empty caption
 * into memory. For each one it parses both captions with ModelFromCaption and FirmwareFromCaption
 * and writes the values with one UPDATE. It then appends an audit event whose before and after
 * JSON show the change, all on the caller's transaction.
 */
#include "identity_captions.h"

#include "audit_rows.h"
#include "backend.h"
#include "hex_digit.h"

#include "core/replies.h"

#include <vector>

namespace quillon::archive {

namespace {

// Reads the characters at at and at+1 as one hex byte, so "08" gives 8 and "1A" gives 26. The
// caller must make sure both characters exist.
std::optional<std::uint8_t> HexByteAt(std::string_view text, std::size_t at) {
  const int high = HexDigitValue(text[at]);
  const int low = HexDigitValue(text[at + 1]);
  if (high < 0 || low < 0)
    return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

// A JSON string of a stored text: quote, backslash and control characters escaped.
std::string CaptionJson(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\')
      json += {'\\', c};
    else if (byte < 0x20)
      json += std::string("\\u00") + kHex[byte >> 4] + kHex[byte & 0xF];
    else
      json += c;
  }
  return json + "\"";
}

// One selected row, kept so that the updates run only after the SELECT has finished.
struct CaptionedLogger {
  std::int64_t id = 0;
  std::string mac;
  std::string model;
  std::string firmware;
};

// The fields of an event, joined into a JSON object.
class EventFields {
public:
  // The first field opens the object with "{" and later ones add ",". json must already be JSON
  // text, either a quoted string or a number.
  void Add(std::string_view name, const std::string& json) {
    text_ += std::string(text_.empty() ? "{" : ",") + "\"" + std::string(name) + "\":" + json;
  }
  // With no fields it gives the empty object.
  std::string Close() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
  std::string text_;
};

} // namespace

std::optional<LoggerModel> ModelFromCaption(std::string_view caption) {
  if (caption.ends_with(" Device"))
    caption.remove_suffix(std::string_view(" Device").size());
  // Both known names share the model code and differ only in device type, 1 and 10.
  if (caption == "QN-20S-TH")
    return LoggerModel{kModelCodeQuillon, 1};
  if (caption == "QN-22S-THL")
    return LoggerModel{kModelCodeQuillon, 10};
  return std::nullopt;
}

std::optional<FirmwareVersion> FirmwareFromCaption(std::string_view caption) {
  constexpr std::string_view kPrefix = "FW: V";
  // Exactly five characters must follow "FW: V", with a dot as the third: "FW: V01.08" gives 1 and
  // 8. The digits are hexadecimal, so "FW: V0A.10" gives 10 and 16.
  if (caption.size() != kPrefix.size() + 5 || !caption.starts_with(kPrefix) ||
      caption[kPrefix.size() + 2] != '.')
    return std::nullopt;
  const std::optional<std::uint8_t> major = HexByteAt(caption, kPrefix.size());
  const std::optional<std::uint8_t> minor = HexByteAt(caption, kPrefix.size() + 3);
  if (!major || !minor)
    return std::nullopt;
  return FirmwareVersion{*major, *minor};
}

Result<Done> TypeIdentityCaptions(Backend& backend, const AuditActor& actor) {
  const AuditStatements sql(backend.engine());
  std::vector<CaptionedLogger> captioned;
  // Ordered by MAC, so the audit events are appended in that order.
  Result<Done> read = backend.Run("SELECT id, mac, model_caption, firmware_caption FROM loggers "
                                  "WHERE model_caption <> '' OR firmware_caption <> '' ORDER BY mac",
                                  {}, [&](const SqlRow& row) {
                                    captioned.push_back(
                                        {row.Int(0), row.Text(1), row.Text(2), row.Text(3)});
                                  });
  if (!read)
    return read;
  // Placeholders 1 to 7 follow the order of values below. coalesce keeps the stored column where
  // the bound value is null, as for a caption that could not be read.
  std::string update = "UPDATE loggers SET model_code = coalesce(" + sql.Placeholder(2) +
                       ", model_code), model_device_type = coalesce(" + sql.Placeholder(3) +
                       ", model_device_type), model_caption = " + sql.Placeholder(4) +
                       ", firmware_major = coalesce(" + sql.Placeholder(5) +
                       ", firmware_major), firmware_minor = coalesce(" + sql.Placeholder(6) +
                       ", firmware_minor), firmware_caption = " + sql.Placeholder(7) +
                       " WHERE id = " + sql.Placeholder(1);
  for (const CaptionedLogger& logger : captioned) {
    const std::optional<LoggerModel> model = ModelFromCaption(logger.model);
    const std::optional<FirmwareVersion> firmware = FirmwareFromCaption(logger.firmware);
    if (!model && !firmware)
      continue; // nothing readable: the captions stay as they are
    const auto number = [](std::optional<std::uint8_t> value) -> SqlValue {
      if (!value)
        return std::monostate{};
      return std::int64_t{*value};
    };
    // Only a caption that was read is cleared; an unreadable one is written back as it was. For
    // example, model "Unknow" stays, while "FW: V01.08" becomes 1 and 8 with an empty caption.
    const std::string keptModel = model ? "" : logger.model;
    const std::string keptFirmware = firmware ? "" : logger.firmware;
    const std::vector<SqlValue> values = {
        logger.id,
        number(model ? std::optional(model->code) : std::nullopt),
        number(model ? std::optional(model->deviceType) : std::nullopt),
        std::string_view(keptModel),
        number(firmware ? std::optional(firmware->major) : std::nullopt),
        number(firmware ? std::optional(firmware->minor) : std::nullopt),
        std::string_view(keptFirmware)};
    if (Result<Done> done = backend.Run(update, values, [](const SqlRow&) {}); !done)
      return done;

    EventFields before;
    EventFields after;
    if (!logger.model.empty())
      before.Add("model", CaptionJson(logger.model));
    if (!logger.firmware.empty())
      before.Add("firmware", CaptionJson(logger.firmware));
    if (model) {
      // std::to_string promotes the uint8_t to an integer, so digits are written rather than a
      // character.
      after.Add("model_code", std::to_string(model->code));
      after.Add("device_type", std::to_string(model->deviceType));
    } else if (!keptModel.empty()) {
      after.Add("model", CaptionJson(keptModel));
    }
    if (firmware) {
      after.Add("firmware_major", std::to_string(firmware->major));
      after.Add("firmware_minor", std::to_string(firmware->minor));
    } else if (!keptFirmware.empty()) {
      after.Add("firmware", CaptionJson(keptFirmware));
    }
    AuditEvent event;
    event.actor = actor;
    event.entry = {logger.mac, "archive migration", before.Close(), after.Close(),
                   "model and firmware stored as values (schema version 5)"};
    // A failed update or append returns at once, and the remaining loggers are left unprocessed.
    if (Result<AuditEvent> appended = AppendAuditEvent(backend, std::move(event)); !appended)
      return Failure{appended.error()};
  }
  return Done{};
}

} // namespace quillon::archive
