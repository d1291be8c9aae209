/*
 * Tests how a painted document leaves the program: saved as a PDF, sent straight to a printer, or
 * passed to the print dialog. Most tests put hooks in place of the dialogs and the printer, call
 * showDoc, wait for its result code and then look at what the hooks recorded and what lies on
 * disk. The last two run the real Qt dialogs and close them from a timer. Hooks, printer source
 * and the remembered folder are global, so the fixture clears them around each test.
 */
#include "test_support.h"

#include "features/documents/hotel_documents_pdf_service.h"
#include "platform/system/preferences.h"
#include "support/qstring_print.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Service = HotelDocumentsPdfService;

// The sample document handed to showDoc. It returns false when the device can't be painted on, and
// otherwise what end() says, so a failure while finishing the output counts too.
bool twoPages(QPagedPaintDevice &device) {
  QPainter p;
  if (!p.begin(&device)) return false;
  p.drawText(QPointF(40, 40), QStringLiteral("صفحة 1"));
  device.newPage();
  p.drawText(QPointF(40, 40), QStringLiteral("صفحة 2"));
  return p.end();
}

// The expected names fix the order of the steps. Each reserved sign becomes its own underscore,
// and a run of white space one hyphen, before trailing dots are dropped: "report. . ." turns into
// "report.-.-." and then loses only its last dot. Dots are dropped after the cut as well: 118
// letters and ten dots are cut to 120 units, and the two dots left at the end go, leaving 118.
// With 119 letters before an emoji, unit 120 would be half of a pair, so the cut falls back to
// 119.
TEST(HotelDocumentsCleanName, HostileNamesBecomeOneSafeFileName) {
  const QString arabic = QStringLiteral("فاتورة-محمد-الهادي-ZV-0012");
  const struct {
    const char *what;
    QString name;
    QString cleaned;
  } cases[] = {
      {"slash, colon, question mark", QStringLiteral("a/b:c?d"), QStringLiteral("a_b_c_d")},
      {"every reserved sign", QStringLiteral(R"(\/:*?"<>|)"), QStringLiteral("_________")},
      {"two spaces give one hyphen", QStringLiteral("عقد-محمد  علي"),
       QStringLiteral("عقد-محمد-علي")},
      {"tab and newline are white space", QStringLiteral("a\t\nb"), QStringLiteral("a-b")},
      {"other control characters go", QStringLiteral("a\u0001b\u007F\u001Bc"),
       QStringLiteral("abc")},
      {"climbing out of the folder", QStringLiteral("../../etc/passwd"),
       QStringLiteral(".._.._etc_passwd")},
      {"dots alone", QStringLiteral(".."), QStringLiteral("document")},
      {"trailing dots and spaces", QStringLiteral("report. . ."), QStringLiteral("report.-.-")},
      {"trailing dots", QStringLiteral("report_2025-03-07..."),
       QStringLiteral("report_2025-03-07")},
      {"trailing space", QStringLiteral("report "), QStringLiteral("report-")},
      {"Arabic kept whole", arabic, arabic},
      {"very long Arabic name cut at 120", QString(300, QChar(0x0645)),
       QString(120, QChar(0x0645))},
      {"cut never splits a surrogate pair", QString(119, u'a') + QStringLiteral("😀😀"),
       QString(119, u'a')},
      {"cut then trailing dots dropped", QString(118, u'a') + QString(10, u'.') + u'b',
       QString(118, u'a')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString cleaned = Service::cleanName(c.name);
    EXPECT_EQ(cleaned, c.cleaned);
    EXPECT_FALSE(cleaned.contains(u'/'));
    EXPECT_FALSE(cleaned.contains(u'\\'));
    EXPECT_LE(cleaned.size(), 120);
  }
}

// Shared ground for the output tests: a temporary folder, a scripted save dialog, and a record of
// what that dialog was offered.
class HotelDocumentsOutput : public ::testing::Test {
protected:
  void SetUp() override { Preferences::remove(QString::fromLatin1(Service::kPdfDirKey)); }
  void TearDown() override {
    // The dialogs put away after their answer go now, and the file dialog's folder reader
    // thread with them: the test ends the threads it started.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Hooks in these tests capture the fixture and local variables by reference, so they must not
    // outlive the test that set them.
    Service::setHooksForTests({});
    Printers::setSource({});
    Preferences::remove(QString::fromLatin1(Service::kPdfDirKey));
  }

  QString storedFolder() const {
    return Preferences::value(QString::fromLatin1(Service::kPdfDirKey)).toString();
  }

  // The save dialog answers `answer`; records what it was offered.
  void chooseFile(std::optional<QString> answer) {
    // A fresh set of hooks with only this one filled in: a test that needs others as well has to
    // set them together in its own Hooks. An answer of nullopt stands for a closed dialog.
    Service::Hooks h;
    h.chooseFile = [this, answer](const QString &suggested, const QString &folder) {
      offeredName = suggested;
      offeredFolder = folder;
      return answer;
    };
    Service::setHooksForTests(h);
  }

  // Gives back the result code: "saved:" with the path written, "cancel" or "error".
  QString save(const PagePainter &doc, const QString &name) {
    return test::await(Service::showDoc(doc, name, HotelOut::save));
  }

  test::TempFolder dir;
  // Both keep the values of the latest dialog, so read them after the save they belong to.
  QString offeredName;
  QString offeredFolder;
};

TEST_F(HotelDocumentsOutput, SaveWritesThePdfAndRemembersItsFolder) {
  // Chosen without an extension; the code and the file on disk must both carry the added ".pdf".
  chooseFile(dir.file(QStringLiteral("invoice")));
  const QString code = save(twoPages, QStringLiteral("فاتورة-علي: 12"));
  const QString path = dir.file(QStringLiteral("invoice.pdf"));
  EXPECT_EQ(code, QStringLiteral("saved:") + path);
  // The colon becomes "_" and the space after it "-", hence "_-" in the middle.
  EXPECT_EQ(offeredName, QStringLiteral("فاتورة-علي_-12.pdf"));
  EXPECT_TRUE(offeredFolder.isEmpty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("%PDF"));
  EXPECT_EQ(storedFolder(), QDir(dir.path()).absolutePath());

  // The next dialog starts where the last file went; a capital extension stays as chosen.
  chooseFile(dir.file(QStringLiteral("again.PDF")));
  // The extension is compared without regard to case, otherwise this would end up as
  // "again.PDF.pdf".
  EXPECT_EQ(save(twoPages, QStringLiteral("x")),
            QStringLiteral("saved:") + dir.file(QStringLiteral("again.PDF")));
  EXPECT_EQ(offeredFolder, storedFolder());
}

TEST_F(HotelDocumentsOutput, SaveAnswersCancelOrErrorAndKeepsTheFolder) {
  // This folder is only offered and compared, so it need not exist. It must survive each failure
  // below, as the folder is remembered only after a successful save.
  Preferences::setValue(QString::fromLatin1(Service::kPdfDirKey), QStringLiteral("/kept"));
  const PagePainter refuses = [](QPagedPaintDevice &) { return false; };
  const struct {
    const char *what;
    std::optional<QString> chosen;
    PagePainter doc;
    QString code;
  } cases[] = {
      {"dialog closed", std::nullopt, twoPages, QStringLiteral("cancel")},
      {"folder that does not exist", dir.file(QStringLiteral("missing/a.pdf")), twoPages,
       QStringLiteral("error")},
      {"document that cannot be painted", dir.file(QStringLiteral("b.pdf")), refuses,
       QStringLiteral("error")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    chooseFile(c.chosen);
    EXPECT_EQ(save(c.doc, QStringLiteral("x")), c.code);
    EXPECT_EQ(offeredFolder, QStringLiteral("/kept"));
    EXPECT_EQ(storedFolder(), QStringLiteral("/kept"));
  }
  // A document that refuses to paint leaves no file behind, not even an empty one.
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("b.pdf"))));

  // An exception from the dialog must come back as a code, not reach the caller who waits for the
  // result.
  Service::Hooks broken;
  broken.chooseFile = [](const QString &, const QString &) -> std::optional<QString> {
    throw std::runtime_error("no dialog");
  };
  Service::setHooksForTests(broken);
  EXPECT_EQ(save(twoPages, QStringLiteral("x")), QStringLiteral("error"));
}

// A name let through without ".pdf" ("x.txt") is written as "x.txt.pdf": an existing file of
// that name is replaced only when the question is answered yes.
TEST_F(HotelDocumentsOutput, ExtendedNameReplacesAFileOnlyWhenAskedAndAnsweredYes) {
  const QString existing = dir.file(QStringLiteral("x.txt.pdf"));
  // The file is written afresh in each round, so the "yes" round also starts from an existing file
  // with the old content.
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "replace" : "keep");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    chooseFile(dir.file(QStringLiteral("x.txt")));
    Service::Hooks h;
    h.chooseFile = [&](const QString &, const QString &) {
      return std::optional<QString>(dir.file(QStringLiteral("x.txt")));
    };
    QStringList asked;
    h.confirmReplace = [&](const QString &path) {
      asked.append(path);
      return answer;
    };
    Service::setHooksForTests(h);
    EXPECT_EQ(save(twoPages, QStringLiteral("x")),
              answer ? QStringLiteral("saved:") + existing : QStringLiteral("cancel"));
    // Asked exactly once, and about the extended name rather than the "x.txt" that was chosen.
    EXPECT_EQ(asked, QStringList{existing});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // After "no" the file still begins with "kept"; after "yes" it is a PDF.
    EXPECT_EQ(file.readAll().startsWith("%PDF"), answer);
    file.close();
  }
  // A new name is written without a question.
  Service::Hooks h;
  h.chooseFile = [&](const QString &, const QString &) {
    return std::optional<QString>(dir.file(QStringLiteral("fresh")));
  };
  bool asked = false;
  // The assignment is also the answer, yes: a needless question would not stop the save, so only
  // the flag can reveal it.
  h.confirmReplace = [&](const QString &) { return asked = true; };
  Service::setHooksForTests(h);
  EXPECT_EQ(save(twoPages, QStringLiteral("x")),
            QStringLiteral("saved:") + dir.file(QStringLiteral("fresh.pdf")));
  EXPECT_FALSE(asked);
}

// The url is built from the name, which lets the table below spell out the url it expects.
PrinterEntry listed(const QString &name, bool isDefault) {
  PrinterEntry p;
  p.url = QStringLiteral("ipp://desk/") + name;
  p.name = name;
  p.isDefault = isDefault;
  return p;
}

// Being the default is not enough: the PDF printer and OneNote are passed over, and "Office HP" is
// taken although it isn't the default. When no printer is left, or the chosen one refuses, the
// dialog opens and the code is "nodefault"; "dialog" is kept for a dialog that was asked for. In
// the refusal case the url is still recorded, since the printer was tried first.
TEST_F(HotelDocumentsOutput, DirectPrintsOnThePhysicalPrinterOrFallsBackToTheDialog) {
  const struct {
    const char *what;
    QList<PrinterEntry> printers;
    bool printerAccepts;
    HotelOut mode;
    QString code;
    QString printedOn; // url handed to the printer, empty: none
  } cases[] = {
      {"default PDF, office second",
       {listed("Microsoft Print to PDF", true), listed("Office HP", false)},
       true,
       HotelOut::direct,
       "direct:Office HP",
       "ipp://desk/Office HP"},
      {"only a OneNote default",
       {listed("OneNote", true)},
       true,
       HotelOut::direct,
       "nodefault",
       {}},
      {"no printers", {}, true, HotelOut::direct, "nodefault", {}},
      {"printer refuses",
       {listed("Desk Epson", true)},
       false,
       HotelOut::direct,
       "nodefault",
       "ipp://desk/Desk Epson"},
      {"dialog asked for", {listed("Desk Epson", true)}, true, HotelOut::dialog, "dialog", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The list is copied into the source, which is called later, from within showDoc.
    Printers::setSource([list = c.printers] { return list; });
    QString printedOn;
    QString printedJob;
    QString dialogJob;
    Service::Hooks h;
    h.printDirect = [&](const QString &url, const QString &job) {
      printedOn = url;
      printedJob = job;
      return c.printerAccepts;
    };
    h.printDialog = [&](QPrinter &printer) { dialogJob = printer.docName(); };
    Service::setHooksForTests(h);

    const QString code =
        test::await(Service::showDoc(twoPages, QStringLiteral("receipt 12/3"), c.mode));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(printedOn, c.printedOn);
    // Every code but "direct:" means the dialog was opened, with the cleaned name already set as
    // the printer's job name and no ".pdf" on it.
    const bool dialogShown = !c.code.startsWith(QStringLiteral("direct:"));
    EXPECT_EQ(dialogJob, dialogShown ? QStringLiteral("receipt-12_3") : QString());
    if (!printedOn.isEmpty()) {
      EXPECT_EQ(printedJob, QStringLiteral("receipt-12_3"));
    }
  }
}

// A failing printer list is treated like an empty one, so the user still gets a dialog.
TEST_F(HotelDocumentsOutput, ThrowingPrinterListEndsInTheDialog) {
  Printers::setSource([]() -> QList<PrinterEntry> { throw std::runtime_error("no cups"); });
  bool dialogShown = false;
  Service::Hooks h;
  h.printDialog = [&](QPrinter &) { dialogShown = true; };
  Service::setHooksForTests(h);
  EXPECT_EQ(test::await(Service::showDoc(twoPages, QStringLiteral("x"), HotelOut::direct)),
            QStringLiteral("nodefault"));
  EXPECT_TRUE(dialogShown);
}

// Closes the first shown dialog of that type from the event loop, which the awaited
// dialog leaves running.
template <typename Dialog> void closeWhenShown(std::function<void(Dialog *)> check) {
  // Call this before the dialog is opened: the timer looks every 10 ms and fires inside the event
  // loop that runs while the test waits. The check may hold references to the test's locals, so
  // the test must wait for the dialog before it returns.
  auto *timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *dialog = qobject_cast<Dialog *>(w);
      if (!dialog || !dialog->isVisible()) continue;
      // The timer is still emitting its signal here, so it can't be deleted on the spot.
      timer->deleteLater();
      check(dialog);
      // Rejected only after the check, which needs the dialog open to read it; a save then ends in
      // "cancel".
      dialog->reject();
      return;
    }
  });
  timer->start(10);
}

TEST_F(HotelDocumentsOutput, TheRealDialogsOfferTheCleanNameOneAfterAnother) {
  Preferences::setValue(QString::fromLatin1(Service::kPdfDirKey), dir.path());
  QString title, suffix, selected;
  closeWhenShown<QFileDialog>([&](QFileDialog *d) {
    title = d->windowTitle();
    suffix = d->defaultSuffix();
    selected = d->selectedFiles().value(0);
  });
  EXPECT_EQ(save(twoPages, QStringLiteral("عقد علي/2")), QStringLiteral("cancel"));
  EXPECT_EQ(title, QStringLiteral("حفظ ملف PDF"));
  EXPECT_EQ(suffix, QStringLiteral("pdf"));
  // The stored folder and the cleaned name together, the space turned into a hyphen and the slash
  // into an underscore.
  EXPECT_EQ(selected, QDir(dir.path()).filePath(QStringLiteral("عقد-علي_2.pdf")));

  // The closed save dialog is still the active window until it goes: the print dialog that
  // follows must not hang on it and vanish with it.
  QString job;
  closeWhenShown<QPrintDialog>([&](QPrintDialog *d) { job = d->printer()->docName(); });
  EXPECT_EQ(test::await(Service::showDoc(twoPages, QStringLiteral("shift 7"), HotelOut::dialog)),
            QStringLiteral("dialog"));
  EXPECT_EQ(job, QStringLiteral("shift-7"));
}

// The real save dialog puts ".pdf" on "x.txt" before it checks for the file, so its own
// replace question names "x.txt.pdf"; answered no, nothing is written.
TEST_F(HotelDocumentsOutput, TheSaveDialogAsksAboutTheNameThatWillBeWritten) {
  const QString existing = dir.file(QStringLiteral("x.txt.pdf"));
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("kept");
  file.close();
  Preferences::setValue(QString::fromLatin1(Service::kPdfDirKey), dir.path());
  QString question;
  // Started before the save, because the question opens inside the accept() call below and blocks
  // it. This timer runs in the question's own event loop and rejects it, which counts as "no".
  closeWhenShown<QMessageBox>([&](QMessageBox *box) { question = box->text(); });
  closeWhenShown<QFileDialog>([&](QFileDialog *d) {
    d->selectFile(QStringLiteral("x.txt"));
    // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the file
    // dialog's own check still runs. Once it returns, closeWhenShown rejects the dialog that
    // stayed open, hence "cancel".
    static_cast<QDialog *>(d)->accept(); // asks, is answered no, and stays open
  });
  EXPECT_EQ(save(twoPages, QStringLiteral("x")), QStringLiteral("cancel"));
  EXPECT_TRUE(question.contains(QStringLiteral("x.txt.pdf"))) << question.toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "kept");
}

} // namespace
