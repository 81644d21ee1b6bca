#pragma once
// What goes into a PDF report of the shown range: the series its chart draws and the limits
// typed for it, beside the output-rule limits that come with the logger. Starts from what the
// Archive window shows; the choice made here holds for the report only.

#include "archive_window/series_limits_grid.h"

#include "report/report_signing.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>

namespace quillon {

class ReportDialog : public QDialog {
  Q_OBJECT
public:
  explicit ReportDialog(QWidget* parent);

  // Shows the dialog over its window (window-modal), starting from choice.
  void Begin(const SeriesChoice& choice, std::span<const Limit> ruleLimits);

  // ---- handlers ----
  void SaveClick();
  void SignClick();

  // ---- controls ----
  SeriesLimitsGrid SeriesLimits;
  QLabel Message;
  QPushButton SaveButton{"Save PDF..."};
  QPushButton CancelButton{"Cancel"};
  QLineEdit SignerEdit;   // prefilled with the OS user's full name
  QComboBox MeaningCombo; // review, approval, responsibility
  QPushButton SignButton{"Sign..."};

signals:
  // The operator chose what the report holds and goes on to name its file.
  void chosen(const quillon::SeriesChoice& choice);
  // The operator goes on to choose a saved report to sign as signer.
  void signChosen(const quillon::ReportSigner& signer);
};

} // namespace quillon
