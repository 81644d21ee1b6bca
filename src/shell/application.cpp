#include "application.h"

#include "archive/location.h"
#include "archive/open_for_store.h"
#include "archive_window/archive_window.h"
#include "core/statistics.h"
#include "data_logger_window/data_logger_controller.h"
#include "data_logger_window/tform3.h"
#include "link/link_timers.h"
#include "link/running_link.h"
#include "log_chart_window/tform4.h"
#include "logs/archive_write_audit.h"
#include "logs/block_archiver.h"
#include "logs/log_chart_controller.h"
#include "logs/log_sync.h"
#include "main_window/main_controller.h"
#include "main_window/main_presenter.h"
#include "main_window/tform1.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_modal_host.h"
#include "setup_window/setup_flows.h"
#include "setup_window/tform2.h"
#include "sim/stand_in_logger.h"
#include "site_window/desktop_notifier.h"
#include "site_window/site_controller.h"
#include "site_window/site_window.h"

#include <QApplication>
#include <QDBusConnection>
#include <QScreen>
#include <QTimer>

#include <iostream>

namespace quillon {

namespace {

constexpr std::chrono::seconds kScreenshotLimit{20};

// Everything the running utility is made of: the running link and the windows on it.
// Declaration order is construction order.
struct Utility : RunningLink {
  Utility(bool loopbackNetwork, const std::optional<std::string>& archiveLocation,
          archive::ArchiveFor archiveUse)
      : RunningLink(loopbackNetwork),
        writeAudit(archive::ThisProcessActor("quillon",
                                             QCoreApplication::applicationVersion().toStdString()),
                   WriteAuditOpener(archiveLocation, archiveUse), ReasonAsker(dialogs),
                   [this](const std::string& warning) {
                     dialogs.ShowMessage(BoxKind::Warning, "Audit trail", warning);
                   }),
        archiver(link, logChartController, dialogs, archiveLocation, archiveUse),
        archiveController(ArchiveLocation(archiveLocation, archiveUse)),
        siteController(ArchiveLocation(archiveLocation, archiveUse),
                       archive::ThisProcessActor(
                           "quillon", QCoreApplication::applicationVersion().toStdString())) {
    link.UseWriteAudit(&writeAudit);
    archiveWindow.ConnectSync(archiver);
  }
  ~Utility() { link.UseWriteAudit(nullptr); }

  MainController mainController{link};
  MainStatus status;
  MainPresenter presenter{link.Facts(), mainController, status};
  SetupFlows setupFlows{link};
  QtDialogs dialogs;
  ArchiveWriteAudit writeAudit;
  QtModalHost modal;
  DataLoggerController dataLoggerController{link, logConfigSender};
  LogChartController logChartController{link, logConfigSender, dialogs};
  BlockArchiver archiver;
  TForm2 form2{setupFlows, dialogs};
  TForm3 form3{dataLoggerController, dialogs};
  TForm4 form4{logChartController, dialogs, clock};
  TForm1 form1{mainController, presenter, dialogs, modal, form2, form3, form4};
  LinkTimers timers{link};
  ArchiveController archiveController;
  ArchiveWindow archiveWindow{archiveController, dialogs};
  SiteController siteController;
  SiteWindow siteWindow{siteController, dialogs};
  DesktopNotifier notifier{QDBusConnection::sessionBus(),
                           [](const std::string& line) { std::cerr << line << '\n'; }};

  // The archive --archive names, else QUILLON_ARCHIVE, else the SQLite file in the user's data
  // folder (the demonstration's own file with --demo); a place that cannot be made is told when
  // the window opens.
  static std::string ArchiveLocation(const std::optional<std::string>& given,
                                     archive::ArchiveFor use) {
    auto location = archive::ResolveLocation(archive::LocationSourcesOfProcess(given, use));
    return location ? *location : std::string();
  }

  static ArchiveWriteAudit::Opener WriteAuditOpener(std::optional<std::string> given,
                                                    archive::ArchiveFor use) {
    return [given, use]() -> archive::Result<archive::Archive> {
      archive::Result<archive::OpenedArchive> opened = archive::OpenArchiveToStore(given, use);
      if (!opened)
        return archive::Failure{opened.error()};
      return std::move(opened->archive);
    };
  }

  // Cancel or an empty line sends nothing.
  static ArchiveWriteAudit::Asker ReasonAsker(Dialogs& dialogs) {
    return [&dialogs](std::string_view what) {
      return dialogs.AskText("Reason for the change",
                             "Why change " + std::string(what) + "? (kept in the audit trail)");
    };
  }

  // The linked logger's output rules are the limits the window checks and draws, for that
  // logger's records only.
  void OpenArchiveWindow() {
    UseLinkedLimits();
    archiveWindow.Open();
  }

  void UseLinkedLimits() {
    if (link.Session().linked)
      archiveController.SetLimits(
          LimitsOfOutputRules(records.rules, link.Session().deviceType == kDeviceTypeWithLight),
          LinkedLoggerIdentity(link).mac);
    else
      archiveController.SetLimits({});
  }

  // A double-click in the site window: that logger in the Archive window, with the linked
  // logger's limits when it is that logger.
  void OpenArchiveWindowOn(const std::string& mac) {
    UseLinkedLimits();
    archiveWindow.OpenLogger(mac);
  }

  // Alarms the site's refresh found newly raised: each told to the desktop, and the site shown.
  void TellRaisedAlarms() {
    notifier.NotifyRaised(siteController.Raised(), [this](const std::string& mac) {
      for (const SiteLogger& logger : siteController.Site().loggers)
        if (logger.summary.mac == mac)
          return logger.summary.location;
      return std::string();
    });
    siteWindow.Open();
  }
};

// Saves the main window as a picture once the logger is linked and its readings are in, then
// ends the run; gives up after a while so a script never hangs.
void ArrangeScreenshot(Utility& utility, const std::string& path) {
  auto* poll = new QTimer(&utility.form1);
  const auto deadline = std::chrono::steady_clock::now() + kScreenshotLimit;
  int settledPolls = 0;
  QObject::connect(
      poll, &QTimer::timeout, [&utility, path, deadline, poll, settledPolls]() mutable {
        const bool linked = utility.link.Session().linked && !utility.status.clock.empty();
        settledPolls = linked ? settledPolls + 1 : 0;
        const bool late = std::chrono::steady_clock::now() > deadline;
        if (settledPolls < 4 && !late)
          return; // let one more poll land and the window repaint
        poll->stop();
        const bool saved = utility.form1.grab().save(QString::fromStdString(path));
        std::cout << (saved ? "Saved " : "Could not save ") << path
                  << (linked ? "" : " (the logger was not linked in time)") << std::endl;
        QApplication::exit(saved && linked ? 0 : 1);
      });
  poll->start(500);
}

} // namespace

int StartApplication(const CommandLine& options) {
  std::unique_ptr<sim::StandInLogger> demoLogger;
  if (options.demo) {
    sim::Options simOptions;
    simOptions.listenAddress = "127.0.0.1";
    simOptions.port = options.port.value_or(0);
    demoLogger = std::make_unique<sim::StandInLogger>(simOptions);
    if (!demoLogger->Start()) {
      std::cerr << "The built-in stand-in logger could not start: " << demoLogger->Error() << "\n";
      return 1;
    }
    std::cout << "Built-in stand-in logger on 127.0.0.1:" << demoLogger->Port() << std::endl;
  }

  const bool loopbackNetwork = options.demo || options.loopback;
  Utility utility(loopbackNetwork, options.archive,
                  options.demo ? archive::ArchiveFor::Demonstration : archive::ArchiveFor::Loggers);
  utility.writeAudit.RequireReason(options.requireReason);
  const std::optional<std::uint16_t> port = demoLogger ? demoLogger->Port() : options.port;
  if (auto error = utility.Direct(port, options.device)) {
    std::cerr << "--device " << *options.device << ": " << *error << "\n";
    return 2;
  }
  if (options.trace)
    FollowTrace(utility.link.Facts(), utility.form1,
                [](const std::string& line) { std::cerr << line << '\n'; });

  QObject::connect(&utility.form1, &TForm1::archiveRequested,
                   [&utility] { utility.OpenArchiveWindow(); });
  QObject::connect(&utility.form4, &TForm4::archiveRequested,
                   [&utility] { utility.OpenArchiveWindow(); });
  QObject::connect(&utility.form1, &TForm1::siteRequested,
                   [&utility] { utility.siteWindow.Open(); });
  QObject::connect(&utility.siteWindow, &SiteWindow::archiveRequested,
                   [&utility](const QString& mac) { utility.OpenArchiveWindowOn(mac.toStdString()); });
  QObject::connect(&utility.siteController, &SiteController::alarmsRaised,
                   [&utility] { utility.TellRaisedAlarms(); });
  // The site is read while the program runs, so a new alarm is told even with the window shut.
  utility.siteController.Start();
  utility.timers.Start();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  utility.form1.move(screen.center() - utility.form1.rect().center());
  utility.form1.show();
  if (options.screenshot)
    ArrangeScreenshot(utility, *options.screenshot);
  return QApplication::exec();
}

} // namespace quillon
