/*
 * Tests the helpers that turn pipe-separated filters and default extensions into Qt form, then
 * drives real Qt message boxes and file dialogs through their modal loops. Each dialog test sets
 * up a polling timer, usually a ModalResponder, before the blocking call. Once the loop runs, the
 * timer finds the active modal widget, records what it shows, and ends it by clicking, accepting
 * or rejecting. That lets the call under test return so its result can be checked. Values captured
 * inside the callback are compared only after the call returns.
 */
#include "platform/file_dialog_text.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_modal_host.h"
#include "support/test_modal_host.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace quillon {
namespace {

// Acts on the next modal window as soon as its loop is running.
class ModalResponder {
public:
  // A modal loop gives no hook before it blocks, so the timer polls every 10 ms. The first tick
  // that finds an active modal widget stops the timer, so act_ runs at most once per responder.
  // The lambda captures this, so the responder must be built before the blocking call and outlive
  // it.
  explicit ModalResponder(std::function<void(QWidget&)> act) : act_(std::move(act)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        poll_.stop();
        act_(*modal);
      }
    });
    poll_.start(10);
  }

private:
  std::function<void(QWidget&)> act_;
  // Declared after act_, so it is destroyed first and its connection goes away before the callback
  // does.
  QTimer poll_;
};

struct FilterCase {
  const char* pipeSeparated;
  const char* qt;
};

TEST(FileDialogText, TranslatesPipeSeparatedFiltersToQtNameFilters) {
  // Each pair is "name|patterns". Patterns split on ';' are joined by spaces inside parentheses,
  // and pairs are joined by ";;". A name with no pattern gets "(*)", and empty input gives empty
  // output.
  for (const FilterCase& c :
       {FilterCase{"qnb|*.qnb", "qnb (*.qnb)"},
        FilterCase{"Log files|*.qnb;*.bin|All|*.*", "Log files (*.qnb *.bin);;All (*.*)"},
        FilterCase{"csv", "csv (*)"}, FilterCase{"", ""}}) {
    EXPECT_EQ(ToQtNameFilter(c.pipeSeparated), c.qt) << c.pipeSeparated;
  }
}

TEST(FileDialogText, AppliesTheDefaultExtensionOnlyWhenNoneWasTyped) {
  // The default may be given with or without its dot. A typed extension is kept. A dot in a folder
  // name such as v1.2 does not count as an extension. An empty or "*" default adds nothing, and a
  // "*.bin" pattern adds only ".bin".
  EXPECT_EQ(WithDefaultExtension("/tmp/run1", "qnb"), "/tmp/run1.qnb");
  EXPECT_EQ(WithDefaultExtension("/tmp/run1", ".qnb"), "/tmp/run1.qnb");
  EXPECT_EQ(WithDefaultExtension("/tmp/run1.csv", "qnb"), "/tmp/run1.csv");
  EXPECT_EQ(WithDefaultExtension("/tmp/v1.2/run1", "qnb"), "/tmp/v1.2/run1.qnb");
  EXPECT_EQ(WithDefaultExtension("/tmp/run1", ""), "/tmp/run1");
  EXPECT_EQ(WithDefaultExtension("/tmp/fw", "*.bin"), "/tmp/fw.bin");
  EXPECT_EQ(WithDefaultExtension("/tmp/fw", "*"), "/tmp/fw");
}

struct BoxCase {
  BoxKind kind;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton click; // NoButton: closed with Escape
  BoxAnswer answer;
};

TEST(QtDialogs, MessageBoxesShowTheirKindAndReportTheButton) {
  const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
  for (const BoxCase& c : {
           BoxCase{BoxKind::Error, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
                   BoxAnswer::Ok},
           BoxCase{BoxKind::Warning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok,
                   BoxAnswer::Ok},
           BoxCase{BoxKind::Information, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok,
                   BoxAnswer::Ok},
           BoxCase{BoxKind::Plain, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok,
                   BoxAnswer::Ok},
           BoxCase{BoxKind::Question, QMessageBox::Question, yesNo, QMessageBox::Yes,
                   BoxAnswer::Yes},
           BoxCase{BoxKind::Question, QMessageBox::Question, yesNo, QMessageBox::No, BoxAnswer::No},
           BoxCase{BoxKind::Question, QMessageBox::Question, yesNo, QMessageBox::NoButton,
                   BoxAnswer::No},
       }) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + static_cast<int>(c.answer));
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // The callback writes these locals by reference inside the modal loop. They are read only
    // after ShowMessage has returned.
    ModalResponder responder([&](QWidget& modal) {
      auto* box = qobject_cast<QMessageBox*>(&modal);
      // A modal window of another kind is closed, so the loop ends and the test fails instead of
      // hanging.
      if (!box) {
        ADD_FAILURE() << "unexpected modal window";
        modal.close();
        return;
      }
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      // reject() is the path Escape takes. For a Question box the expected answer in that row is
      // No.
      if (c.click == QMessageBox::NoButton)
        box->reject();
      else
        box->button(c.click)->click();
    });

    EXPECT_EQ(QtDialogs().ShowMessage(c.kind, "Caption", "Some text"), c.answer);
    EXPECT_EQ(title, "Caption");
    EXPECT_EQ(text, "Some text");
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
  }
}

// A window manager draws the caption in the title bar, beside the window's icon and its buttons:
// a box with a short text is still wide enough for its whole caption.
TEST(QtDialogs, MessageBoxIsWideEnoughForItsCaption) {
  // The caption is measured in the bold system title font. The required width is its advance plus
  // 96 pixels for four 24-pixel title-bar controls; an advance of 250 pixels needs a box at least
  // 346 wide.
  QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  titleFont.setBold(true);
  // Window icon and close, maximise and minimise buttons, at the least.
  constexpr int kTitleBarButtons = 4 * 24;
  for (const char* caption :
       {"Modbus Idle Timeout input Error", "F/W update Complete! Reboot to take effect", "Q"}) {
    SCOPED_TRACE(caption);
    int width = 0;
    ModalResponder responder([&](QWidget& modal) {
      // Read while the box is shown at its laid-out size, before it is closed.
      width = modal.width();
      if (auto* box = qobject_cast<QMessageBox*>(&modal))
        box->button(QMessageBox::Ok)->click();
      else
        modal.close();
    });
    // An Error box has only Ok, which the responder clicks.
    QtDialogs().ShowMessage(BoxKind::Error, caption, "Bad");
    EXPECT_GE(width, QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarButtons);
  }
}

TEST(QtDialogs, SaveDialogFiltersAndAppendsTheDefaultExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList filters;
  ModalResponder responder([&](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    if (!dialog) {
      ADD_FAILURE() << "unexpected modal window";
      modal.close();
      return;
    }
    filters = dialog->nameFilters();
    // The name has no extension, so the expected "run1.qnb" can only come from the default
    // extension being appended.
    dialog->selectFile(dir.filePath("run1"));
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it; the override runs
  });

  const auto name =
      QtDialogs().SaveFileName("qnb|*.qnb", "qnb", dir.filePath("old.qnb").toStdString());

  // The pipe-separated filter reaches the dialog already in Qt form.
  EXPECT_EQ(filters, QStringList{"qnb (*.qnb)"});
  EXPECT_EQ(name, dir.filePath("run1.qnb").toStdString());
}

// The firmware dialog is given "*.bin" as its default extension: a name typed without one
// must become name.bin, not name.*.bin.
TEST(QtDialogs, OpenDialogAppliesAPatternDefaultExtensionAsItsSuffix) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The file must exist, since the returned name is expected to be this file's path.
  std::ofstream(dir.filePath("fw.bin").toStdString()) << "image";
  QString suffix;
  // Answers the file dialog once; whatever comes after (a "file not found" box, the dialog again)
  // is a failure and is sent away.
  bool answered = false;
  // A ModalResponder stops after its first tick. This timer keeps polling so it can also meet any
  // modal window opened after the answer.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    // answered makes sure the file dialog is answered once; a second appearance of it falls
    // through to the failure below.
    if (dialog && !answered) {
      answered = true;
      suffix = dialog->defaultSuffix();
      dialog->selectFile(dir.filePath("fw"));
      // Later, so that a box the dialog opens in its accept meets this poll again.
      QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
      return;
    }
    ADD_FAILURE() << "unexpected modal window";
    // Rejecting any later dialog ends its loop so OpenFileName can return.
    if (auto* box = qobject_cast<QDialog*>(modal))
      box->reject();
  });
  poll.start(10);

  const auto name = QtDialogs().OpenFileName("bin|*.bin", "*.bin");

  // The "*.bin" pattern reaches the dialog as the plain suffix "bin".
  EXPECT_EQ(suffix, "bin");
  EXPECT_EQ(name, dir.filePath("fw.bin").toStdString());
}

TEST(QtDialogs, CancelledOpenDialogGivesNothing) {
  ModalResponder responder([](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    if (!dialog) {
      ADD_FAILURE() << "unexpected modal window";
      modal.close();
      return;
    }
    dialog->reject();
  });
  // A rejected dialog yields nullopt rather than an empty name.
  EXPECT_EQ(QtDialogs().OpenFileName("qnb|*.qnb", "qnb"), std::nullopt);
}

TEST(ModalHosts, ProductionBlocksUntilClosedTestHostReturnsAtOnce) {
  QDialog window;
  bool closedInsideLoop = false;
  ModalResponder responder([&](QWidget& modal) {
    // True only if the responder met this window as the active modal, i.e. inside a loop that
    // ShowModal entered.
    closedInsideLoop = &modal == &window;
    window.accept();
  });
  QtModalHost().ShowModal(window);
  EXPECT_TRUE(closedInsideLoop);
  EXPECT_FALSE(window.isVisible());

  TestModalHost testHost;
  // The test host starts no loop, so the window is still visible afterwards and is recorded in
  // Shown().
  testHost.ShowModal(window);
  EXPECT_TRUE(window.isVisible());
  ASSERT_EQ(testHost.Shown().size(), 1u);
  EXPECT_EQ(testHost.Shown()[0], &window);
  // Closed here so the window does not stay visible after the test.
  window.close();
}

} // namespace
} // namespace quillon
