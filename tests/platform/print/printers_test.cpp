/*
 * Checks how printers are told apart and chosen. Printers::isVirtual judges a name,
 * Printers::choosePhysical picks a printer that is not virtual from a list, and Printers::list
 * answers from a source that setSource can replace, so no real printer is needed.
 */
#include "platform/print/printers.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace {

// The address is built from the name, which lets a test recognise an entry by either; isAvailable
// keeps its default, which the last test expects to be true.
PrinterEntry printer(const QString &name, bool isDefault) {
  PrinterEntry p;
  p.url = QStringLiteral("ipp://host/") + name;
  p.name = name;
  p.isDefault = isDefault;
  return p;
}

TEST(Printers, VirtualNamesInAnyLetterCase) {
  // Spaces count: "Image Writer" is virtual and "ImageWriter" is not. An empty name is not virtual
  // either.
  const struct {
    const char *name;
    bool isVirtual;
  } cases[] = {
      {"Microsoft Print to PDF", true},
      {"Microsoft XPS Document Writer", true},
      {"Send To OneNote 2016", true},
      {"ONENOTE for Windows 10", true},
      {"Fax", true},
      {"Adobe PDF", true},
      {"CutePDF Writer", true},
      {"PrimoPDF", true},
      {"Bullzip Printer", true},
      {"Snagit 2022", true},
      {"Image Writer", true},
      {"HP LaserJet Pro M404", false},
      {"Canon iR-ADV C5535", false},
      {"Front desk Epson", false},
      {"ImageWriter", false},
      {"", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printers::isVirtual(QString::fromUtf8(c.name)), c.isVirtual);
  }
}

// List order matters only when no physical printer is the default: Lobby Canon comes first but
// Desk Epson, the default, is chosen, while Fax, A, B without a default gives A.
TEST(Printers, ChoosesTheDefaultPhysicalPrinterFirstThenAnyPhysicalOne) {
  const struct {
    const char *what;
    QList<PrinterEntry> list;
    QString chosen; // empty: none
  } cases[] = {
      {"empty list", {}, {}},
      {"default virtual, office printer second",
       {printer("Microsoft Print to PDF", true), printer("Office HP", false)},
       "Office HP"},
      {"only a default OneNote", {printer("send to onenote", true)}, {}},
      {"only virtual printers", {printer("Fax", false), printer("XPS", true)}, {}},
      {"non-default physical before the default physical",
       {printer("Lobby Canon", false), printer("Desk Epson", true)},
       "Desk Epson"},
      {"two defaults, the first virtual", {printer("PDF", true), printer("Desk", true)}, "Desk"},
      {"no default at all", {printer("Fax", false), printer("A", false), printer("B", false)}, "A"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto chosen = Printers::choosePhysical(c.list);
    EXPECT_EQ(chosen ? chosen->name : QString(), c.chosen);
  }
}

TEST(Printers, TheListComesFromTheReplacedSourceUntilRestored) {
  Printers::setSource([] { return QList<PrinterEntry>{printer("Desk", true)}; });
  const auto list = Printers::list();
  // Restored before the checks, because a failed ASSERT leaves the test at once and would pass the
  // replaced source on to later tests.
  Printers::setSource({});
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list.first().url, QStringLiteral("ipp://host/Desk"));
  EXPECT_TRUE(list.first().isAvailable);
}

} // namespace
