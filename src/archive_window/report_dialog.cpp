#include "archive_window/report_dialog.h"

#include "archive_look.h"
#include "platform/window_look.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillon {

ReportDialog::ReportDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ReportDialog");
  setWindowTitle("Report PDF");
  setWindowModality(Qt::WindowModal);
  look::SetBackground(*this, look::kMenu);
  setFont(look::PixelFont(kArchiveFontPixels));

  auto* intro = new QLabel("The report's chart draws the ticked series. Limits typed here are "
                           "checked and named \"entered\"; the output rules come with the "
                           "logger's own records.");
  intro->setWordWrap(true);
  Message.setObjectName("ReportMessage");
  Message.setTextFormat(Qt::PlainText);
  Message.setWordWrap(true);
  look::SetTextColour(Message, QColor(Qt::red));
  SaveButton.setDefault(true);
  SaveButton.setToolTip("Choose where the PDF goes and write it");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(&SaveButton);
  buttons->addWidget(&CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(&SeriesLimits);
  layout->addWidget(&Message);
  layout->addLayout(buttons);

  connect(&SaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(&CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ReportDialog::Begin(const SeriesChoice& choice, std::span<const Limit> ruleLimits) {
  SeriesLimits.Show(choice);
  SeriesLimits.ShowRuleLimits(ruleLimits);
  Message.clear();
  open();
}

void ReportDialog::SaveClick() {
  const SeriesLimitsGrid::Reading reading = SeriesLimits.Read();
  if (!reading.choice) {
    Message.setText(QString::fromStdString(reading.error));
    return;
  }
  accept();
  emit chosen(*reading.choice);
}

} // namespace quillon

#include "archive_window/moc_report_dialog.cpp"
