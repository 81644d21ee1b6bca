/*
 * Builds the report dialog: the series-and-limits grid, a signature box with the signer's name and
 * meaning, a red message line and the Save and Cancel buttons. Begin fills the grid from the
 * window's choice and the rule limits, clears the message and opens the dialog window-modally.
 * SaveClick closes the dialog and emits chosen only when every typed bound reads, and SignClick
 * emits signChosen only for a printable name. When either handler refuses, the dialog stays open
 * with the reason in the message line.
 */
#include "archive_window/report_dialog.h"

#include "archive_look.h"
#include "platform/window_look.h"
#include "report/pdf_signature.h"

#include <QFormLayout>
#include <QGroupBox>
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
  // Plain text and red: the line only shows a refusal from a handler, and plain text makes the
  // typed bound that Read quotes in its error show literally.
  look::SetTextColour(Message, QColor(Qt::red));
  SaveButton.setDefault(true);
  SaveButton.setToolTip("Choose where the PDF goes and write it");

  SignerEdit.setObjectName("SignerEdit");
  // Filled once, when the dialog is built, and not again in Begin, so a name edited here stays for
  // later openings of the same dialog.
  SignerEdit.setText(QString::fromStdString(OsUserFullName()));
  SignerEdit.setToolTip("The name printed in the signature block");
  MeaningCombo.setObjectName("MeaningCombo");
  // Each item shows the meaning's text and carries its name as item data; SignClick parses that
  // data back, not the shown text.
  for (const SignatureMeaning meaning :
       {SignatureMeaning::Review, SignatureMeaning::Approval, SignatureMeaning::Responsibility})
    MeaningCombo.addItem(QString::fromStdString(SignatureMeaningText(meaning)),
                         QString::fromStdString(SignatureMeaningName(meaning)));
  SignButton.setObjectName("SignButton");
  SignButton.setToolTip("Choose a saved report of this archive and add your signature to a new "
                        "version of it (NAME-signed-N.pdf beside it)");
  auto* signature = new QGroupBox("Signature");
  auto* signatureForm = new QFormLayout(signature);
  auto* signNote = new QLabel("You sign as the user logged in to this PC; the signing is recorded "
                              "in the audit trail.");
  signNote->setWordWrap(true);
  signatureForm->addRow(signNote);
  signatureForm->addRow("Name:", &SignerEdit);
  signatureForm->addRow("Meaning:", &MeaningCombo);
  auto* signRow = new QHBoxLayout;
  signRow->addStretch(1);
  signRow->addWidget(&SignButton);
  signatureForm->addRow(signRow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(&SaveButton);
  buttons->addWidget(&CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(&SeriesLimits);
  layout->addWidget(signature);
  layout->addWidget(&Message);
  layout->addLayout(buttons);

  connect(&SaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
  // Cancel rejects the dialog, so neither chosen nor signChosen is emitted.
  connect(&CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(&SignButton, &QPushButton::clicked, this, [this] { SignClick(); });
}

void ReportDialog::Begin(const SeriesChoice& choice, std::span<const Limit> ruleLimits) {
  SeriesLimits.Show(choice);
  SeriesLimits.ShowRuleLimits(ruleLimits);
  // Clears a refusal left from an earlier opening; open() returns at once, so the outcome arrives
  // later through the handlers' signals.
  Message.clear();
  open();
}

void ReportDialog::SaveClick() {
  // Read stops at the first row with a bad bound, so one error shows at a time, e.g. "2,5" in a
  // low edit.
  const SeriesLimitsGrid::Reading reading = SeriesLimits.Read();
  if (!reading.choice) {
    Message.setText(QString::fromStdString(reading.error));
    return;
  }
  // Accepted before emitting, so the dialog is already hidden when chosen's receivers run.
  accept();
  emit chosen(*reading.choice);
}

void ReportDialog::SignClick() {
  // Trimmed, so a name of only spaces counts as empty.
  const std::string name = SignerEdit.text().trimmed().toStdString();
  if (name.empty()) {
    Message.setText("Type the name to print in the signature block.");
    return;
  }
  // UnprintableInSignature gives an empty text for a printable name, otherwise the reason shown to
  // the operator.
  if (const std::string problem = UnprintableInSignature(name); !problem.empty()) {
    Message.setText(QString::fromStdString("The name cannot be printed: " + problem + "."));
    return;
  }
  // If the item data does not parse, the signer gets Review, the combo's first meaning.
  const auto meaning = ParseSignatureMeaning(MeaningCombo.currentData().toString().toStdString());
  accept();
  emit signChosen({name, meaning.value_or(SignatureMeaning::Review)});
}

} // namespace quillon

#include "archive_window/moc_report_dialog.cpp"
