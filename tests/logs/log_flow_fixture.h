/*
 * Sets up log chart tests. On top of LinkTest, each test gets a temporary folder, scripted
 * dialogs, a LogConfigSender and a LogChartController on the shared link, built in that order
 * because members are built as declared. The helpers read and write files byte for byte and copy
 * the controller's current image. They also cut the status trace from a given line and list the
 * command codes of the logged frames in order.
 */
#pragma once
// A log chart controller on a link to the stand-in logger on 127.0.0.1, flow waits recorded, not
// slept, and dialogs scripted.

#include "link/link_fixture.h"
#include "link/log_config_sender.h"
#include "logs/log_chart_controller.h"
#include "support/scripted_dialogs.h"

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

namespace quillon::testing {

class LogFlowTest : public LinkTest {
protected:
  void SetUp() override {
    LinkTest::SetUp();
    // A folder that could not be made stops the test before any path from PathIn is used.
    ASSERT_TRUE(folder.isValid());
  }

  std::string PathIn(const std::string& name) const {
    return folder.filePath(QString::fromStdString(name)).toStdString();
  }

  static std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }

  std::vector<std::uint8_t> Content() const {
    // The image is copied into a vector, so the test holds its own bytes when the controller's
    // image changes later.
    const ByteSpan content = controller.ImageContent();
    return {content.begin(), content.end()};
  }

  // The trace lines from the first one that starts with `from`.
  std::vector<std::string> TraceFrom(const std::string& from) const {
    // If no line starts with from, the result is empty.
    auto it = std::find_if(status.trace.begin(), status.trace.end(),
                           [&](const std::string& line) { return line.starts_with(from); });
    return {it, status.trace.end()};
  }

  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> codes;
    for (const auto& frame : Frames())
      codes.push_back(frame.command);
    return codes;
  }

  QTemporaryDir folder;
  ScriptedDialogs dialogs;
  LogConfigSender sender{link};
  LogChartController controller{link, sender, dialogs};
};

} // namespace quillon::testing
