// Any bytes handed to the reply dispatcher while any command is pending, with the handlers of
// every command registered, as they are in the running program.
#include "data_logger_window/data_logger_controller.h"
#include "fuzz_support.h"
#include "link/log_config_sender.h"
#include "logs/log_chart_controller.h"
#include "main_window/main_controller.h"
#include "setup_window/setup_flows.h"
#include "support/scripted_dialogs.h"

#include <QCoreApplication>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

struct Rig {
  quillon::fuzz::OfflineLink offline;
  quillon::ScriptedDialogs dialogs;
  quillon::MainController main{offline.link};
  quillon::LogConfigSender logConfig{offline.link};
  quillon::SetupFlows setup{offline.link};
  quillon::DataLoggerController dataLogger{offline.link, logConfig};
  quillon::LogChartController logChart{offline.link, logConfig, dialogs};
};

Rig& TheRig() {
  static int argc = 1;
  static char name[] = "fuzz_reply_dispatch";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static Rig rig;
  return rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig& rig = TheRig();
  FuzzedDataProvider input(data, size);
  // Each input starts from an empty trace and fresh records, so what one input allocates is freed
  // by the next and the leak check only runs when something really stays behind.
  rig.offline.status.trace = {};
  rig.offline.records = {};
  rig.dialogs.ClearRecord();
  quillon::DeviceSession& session = rig.offline.session();
  // The first byte picks the pending command: one the utility sends, or any.
  const auto& catalogue = quillon::kCatalogue;
  const std::uint8_t pick = input.ConsumeIntegral<std::uint8_t>();
  session.pendingCommand =
      pick < catalogue.size() * 8 ? catalogue[pick % catalogue.size()].code : pick;
  session.deviceIdentified = input.ConsumeBool();
  const std::vector<std::uint8_t> reply = input.ConsumeRemainingBytes<std::uint8_t>();
  // Mostly well-framed replies: the magic and the pending code in front of the fuzzed bytes.
  std::vector<std::uint8_t> framed(quillon::kMagic.begin(), quillon::kMagic.end());
  framed.push_back(session.pendingCommand);
  framed.insert(framed.end(), reply.begin(), reply.end());
  rig.offline.link.DispatchReceived(framed);
  rig.offline.link.DispatchReceived(reply);
  return 0;
}
