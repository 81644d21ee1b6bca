// Real interfaces in a private network namespace: veth pairs stand in for a wired adapter and a
// Wi-Fi adapter; a uevent saying DEVTYPE=wlan, bind-mounted over one veth's, makes it a Wi-Fi
// interface to the unmodified production inventory. Root only. No packet leaves the namespace.

#include "platform/linux_network_inventory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace quillon {
namespace {

constexpr const char* kHelperFlag = "QUILLON_NETNS_HELPER";
constexpr int kCommandTimeoutMs = 3000;

struct CommandResult {
  bool ok = false;
  std::string output;
};

CommandResult
RunCommand(const QString& program, const QStringList& arguments, int timeoutMs = kCommandTimeoutMs,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished(kCommandTimeoutMs);
    return {false, "did not finish: " + process.readAll().toStdString()};
  }
  return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
          process.readAll().toStdString()};
}

CommandResult Ip(const QStringList& arguments) {
  return RunCommand("ip", arguments);
}

// Creates the namespace and deletes it again however the test ends.
class Namespace {
public:
  explicit Namespace(QString name) : name_(std::move(name)) {
    created_ = Ip({"netns", "add", name_}).ok;
  }
  ~Namespace() {
    if (created_)
      Ip({"netns", "del", name_});
  }
  Namespace(const Namespace&) = delete;
  Namespace& operator=(const Namespace&) = delete;

  bool Created() const { return created_; }
  const QString& Name() const { return name_; }
  CommandResult In(QStringList arguments) const {
    arguments.prepend(name_);
    arguments.prepend("-n");
    return Ip(arguments);
  }

private:
  QString name_;
  bool created_ = false;
};

std::optional<std::string> Ifindex(const std::string& interfaceName) {
  std::ifstream in("/sys/class/net/" + interfaceName + "/ifindex");
  std::string index;
  if (!(in >> index))
    return std::nullopt;
  return index;
}

// Link state settles asynchronously in the kernel; give it a moment.
bool Eventually(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(kCommandTimeoutMs);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QThread::msleep(20);
  }
  return true;
}

// In a chroot whose / is not a mount point `ip netns exec` cannot set up its private /sys.
bool RootIsMountPoint() {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // Field 5 is the mount point.
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5 && fields >> field; ++i) {
    }
    if (field == "/")
      return true;
  }
  return false;
}

std::optional<WifiInterface> FindWifi(const std::string& id) {
  const WifiListing listing = LinuxNetworkInventory().ListWifiInterfaces();
  const auto found = std::find_if(listing.interfaces.begin(), listing.interfaces.end(),
                                  [&](const WifiInterface& w) { return w.id == id; });
  if (found == listing.interfaces.end())
    return std::nullopt;
  return *found;
}

TEST(NetnsWifi, VethWithWlanUeventIsWifiToProductionCode) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root";
  if (!RootIsMountPoint())
    GTEST_SKIP() << "/ is not a mount point (a chroot): network namespaces cannot be entered";
  if (!Ip({"netns", "list"}).ok)
    GTEST_SKIP() << "ip netns unavailable";
  const Namespace ns(QString("quillon-test-%1").arg(getpid()));
  if (!ns.Created())
    GTEST_SKIP() << "cannot create a network namespace here";

  for (const QStringList& command : std::initializer_list<QStringList>{
           {"link", "add", "qwired0", "type", "veth", "peer", "name", "qwired1"},
           {"link", "add", "qwifi0", "type", "veth", "peer", "name", "qwifi1"},
           {"addr", "add", "192.168.77.10/24", "dev", "qwired0"},
           {"addr", "add", "192.168.77.11/24", "dev", "qwifi0"},
           {"addr", "add", "10.77.0.1/24", "dev", "qwifi0"},
           {"link", "set", "qwired0", "up"},
           {"link", "set", "qwired1", "up"},
           {"link", "set", "qwifi0", "up"},
           {"link", "set", "qwifi1", "up"}}) {
    const CommandResult result = ns.In(command);
    ASSERT_TRUE(result.ok) << command.join(' ').toStdString() << ": " << result.output;
  }

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kHelperFlag, "1");
  const CommandResult helper =
      RunCommand("ip",
                 {"netns", "exec", ns.Name(), QCoreApplication::applicationFilePath(),
                  "--gtest_filter=NetnsWifi.InsideNamespace"},
                 3 * kCommandTimeoutMs, environment);
  // `ip netns exec` needs to remount /sys; a container or chroot may forbid it before the test
  // binary ever runs. Only what the product answered inside counts.
  if (helper.output.find("[==========]") == std::string::npos)
    GTEST_SKIP() << "cannot run a process inside the namespace here: " << helper.output;
  if (helper.output.find("[  SKIPPED ]") != std::string::npos)
    GTEST_SKIP() << "the namespace cannot fake a Wi-Fi interface here: " << helper.output;
  EXPECT_TRUE(helper.ok) << helper.output;
  EXPECT_NE(helper.output.find("[  PASSED  ] 1 test"), std::string::npos) << helper.output;
}

// Runs in the namespace, started by the test above; `ip netns exec` gave it its own /sys and a
// private mount namespace, so the bind mount ends with this process.
TEST(NetnsWifi, InsideNamespace) {
  if (qEnvironmentVariableIsEmpty(kHelperFlag))
    GTEST_SKIP() << "runs only inside the namespace test";

  const std::optional<std::string> wiredIndex = Ifindex("qwired0");
  const std::optional<std::string> wifiIndex = Ifindex("qwifi0");
  ASSERT_TRUE(wiredIndex && wifiIndex) << "veth pairs missing";

  const AdapterListing adapters = LinuxNetworkInventory().ListIpv4Adapters();
  ASSERT_EQ(adapters.error, "");
  const auto wifiAdapter = std::find_if(adapters.adapters.begin(), adapters.adapters.end(),
                                        [&](const Ipv4Adapter& a) { return a.id == *wifiIndex; });
  ASSERT_NE(wifiAdapter, adapters.adapters.end());
  auto sorted = wifiAdapter->addresses;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"10.77.0.1", "192.168.77.11"}));

  // Plain veths are wired.
  EXPECT_TRUE(LinuxNetworkInventory().ListWifiInterfaces().interfaces.empty());

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string fakeUevent = dir.filePath("uevent").toStdString();
  std::ofstream(fakeUevent) << "DEVTYPE=wlan\nINTERFACE=qwifi0\nIFINDEX=" << *wifiIndex << "\n";
  if (mount(fakeUevent.c_str(), "/sys/class/net/qwifi0/uevent", nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount over sysfs here: " << std::strerror(errno);

  EXPECT_TRUE(Eventually([&] {
    const auto wifi = FindWifi(*wifiIndex);
    return wifi && wifi->connected;
  })) << "qwifi0 should be a connected Wi-Fi interface";
  EXPECT_FALSE(FindWifi(*wiredIndex)) << "qwired0 must stay wired";
  EXPECT_EQ(LinuxNetworkInventory().ListWifiInterfaces().interfaces.size(), 1u);

  // Without its peer the link is not up, so it is not on the network.
  ASSERT_TRUE(Ip({"link", "set", "qwifi1", "down"}).ok);
  EXPECT_TRUE(Eventually([&] {
    const auto wifi = FindWifi(*wifiIndex);
    return wifi && !wifi->connected;
  })) << "qwifi0 should be listed but not connected";
}

} // namespace
} // namespace quillon
