/*
 * Checks how forms answer the wheel and the keyboard. The wheel test puts plain input controls on
 * a scrolling page and tells apart turning a control from scrolling the page. The key tests share
 * LongForm, whose last field is required and starts out of view, and read the outcome from the
 * dialog's focus, visibility and result. A counter in the form's check shows whether a
 * confirmation got that far.
 */
#include "core/ui/form_dialog.h"

#include "support/qstring_print.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One notch of the wheel down over the middle of the widget, delivered as
// the system's own (so that Qt's focus on the wheel applies).
void turnWheel(QWidget *over) {
  QWidget *window = over->window();
  const QPoint at = over->mapTo(window, over->rect().center());
  // The event goes to the innermost child at that point, as a real one would: over a spin box that
  // can be its inner editor, not the box itself.
  QWidget *under = window->childAt(at);
  ASSERT_TRUE(under);
  const QPointF local = under->mapFrom(window, at);
  // The pixel delta stays null, so the angle delta of -120 alone describes the turn.
  QWheelEvent wheel(local, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  qApp->notify(under, &wheel); // sendEvent would take it for the program's own
}

bool inSight(QScrollArea *scroll, QWidget *w) {
  // Taken in viewport coordinates, so the scroll position counts; a widget that is partly clipped
  // is not in sight.
  const QRect shown(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
  return scroll->viewport()->rect().contains(shown);
}

// A form taller than its window: twenty lines, the last one required.
struct LongForm {
  LongForm() {
    for (int i = 0; i < 20; ++i)
      lines << dlg->addLine(u"line%1"_s.arg(i), u"الحقل %1"_s.arg(i));
    dlg->require(lines.last());
    dlg->setButtons(u"إلغاء"_s, u"حفظ"_s);
    // The check captures this, so a LongForm must stay where it was built.
    dlg->setCheck([this] {
      ++checks;
      return QString();
    });
    dlg->show();
    dlg->resize(420, 360);
    // Runs the pending layouts now, so that the tests measure positions at the new size.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  QScrollArea *scroll() const { return dlg->findChild<QScrollArea *>(); }
  void press(QWidget *in, Qt::Key key) { QTest::keyClick(in, key); }

  std::unique_ptr<FormDialog> dlg = std::make_unique<FormDialog>(u"نموذج طويل"_s, nullptr);
  QList<QLineEdit *> lines;
  int checks = 0;
};

// The open confirmation over the form, if any.
QDialog *openQuestion(QWidget *form) {
  // Only visible dialogs count, because an answered one may still be a child of the form until it
  // is deleted.
  for (QDialog *d : form->findChildren<QDialog *>())
    if (d->isVisible()) return d;
  return nullptr;
}

QPushButton *buttonTitled(QWidget *in, const QString &text) {
  for (QPushButton *b : in->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(WheelGuard, OnlyAFocusedControlTakesTheWheelElseThePageScrolls) {
  QScrollArea page;
  auto *inner = new QWidget;
  auto *col = new QVBoxLayout(inner);
  auto *combo = new QComboBox;
  combo->addItems({u"عادي"_s, u"خصم 20%"_s, u"خصم 30%"_s});
  auto *spin = new QSpinBox;
  spin->setValue(5);
  auto *date = new QDateEdit(QDate(2025, 3, 1));
  col->addSpacing(200);
  for (QWidget *w :
       {static_cast<QWidget *>(combo), static_cast<QWidget *>(spin), static_cast<QWidget *>(date)})
    col->addWidget(w);
  // Makes the content far taller than the 400 pixel page, which leaves it room to scroll.
  col->addSpacing(1500);
  page.setWidget(inner);
  page.resize(300, 400);
  page.show();
  page.activateWindow();
  // hasFocus is true only in the active window, so without this wait the focus checks would prove
  // nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));

  QScrollBar *bar = page.verticalScrollBar();
  for (QWidget *w : {static_cast<QWidget *>(combo), static_cast<QWidget *>(spin),
                     static_cast<QWidget *>(date)}) {
    SCOPED_TRACE(w->metaObject()->className());
    page.setFocus();
    // Back to the top for each control, so a value above 0 comes from this turn alone.
    bar->setValue(0);
    turnWheel(w);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(date->date(), QDate(2025, 3, 1));
    EXPECT_GT(bar->value(), 0); // the page moved instead
    // These controls accept focus from the wheel by default, and one that took it here would catch
    // the next notch.
    EXPECT_FALSE(w->hasFocus());
  }
  // A control the user clicked into takes it.
  bar->setValue(0);
  combo->setFocus();
  turnWheel(combo);
  // Down means the next entry for a combo box, 0 to 1, but a lower value for a spin box, 5 to 4.
  EXPECT_EQ(combo->currentIndex(), 1);
  spin->setFocus();
  turnWheel(spin);
  EXPECT_EQ(spin->value(), 4); // one notch down
}

TEST(FormDialogKeys, ARefusalAtAFieldScrollsToItAndFocusesIt) {
  LongForm f;
  QLineEdit *last = f.lines.last();
  // If the field were in view already, the check after the refusal would not show any scrolling.
  ASSERT_FALSE(inSight(f.scroll(), last));
  f.dlg->refuse(u"أدخل الحقل الأخير"_s, last);
  EXPECT_TRUE(inSight(f.scroll(), last));
  EXPECT_EQ(f.dlg->focusWidget(), last);
  EXPECT_EQ(f.dlg->problem(), u"أدخل الحقل الأخير"_s);
  EXPECT_TRUE(f.dlg->isVisible());
}

TEST(FormDialogKeys, EnterGoesToAnEmptyRequiredFieldInsteadOfConfirming) {
  LongForm f;
  f.lines.first()->setFocus();
  f.press(f.lines.first(), Qt::Key_Return);
  // The required field stopped the confirmation before the check was run.
  EXPECT_EQ(f.checks, 0);
  EXPECT_TRUE(f.dlg->isVisible());
  EXPECT_EQ(f.dlg->focusWidget(), f.lines.last());
  EXPECT_TRUE(inSight(f.scroll(), f.lines.last()));
  // Blanks are not an answer either; hidden fields are not asked for.
  f.lines.last()->setText(u"   "_s);
  f.press(f.lines.last(), Qt::Key_Enter);
  EXPECT_EQ(f.checks, 0);
  // Hiding the parent hides the field too. It still holds only blanks, yet Enter now reaches the
  // check, once.
  f.lines.last()->parentWidget()->hide();
  f.press(f.lines.first(), Qt::Key_Return);
  EXPECT_EQ(f.checks, 1);
  EXPECT_EQ(f.dlg->result(), QDialog::Accepted);
}

TEST(FormDialogKeys, EscClosesAnUntouchedFormAndAsksBeforeDiscardingTypedInput) {
  {
    LongForm untouched;
    untouched.press(untouched.lines.first(), Qt::Key_Escape);
    EXPECT_FALSE(untouched.dlg->isVisible());
    EXPECT_EQ(untouched.dlg->result(), QDialog::Rejected);
  }
  LongForm f;
  f.lines[3]->setText(u"محمد"_s);
  f.press(f.lines[3], Qt::Key_Escape);
  QDialog *question = nullptr;
  // The question opens without blocking the key press, so the test waits for it to appear.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (question = openQuestion(f.dlg.get())); }, 30000));
  EXPECT_EQ(question->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تجاهل ما أُدخل؟"_s);
  ASSERT_TRUE(buttonTitled(question, u"متابعة التعديل"_s));
  buttonTitled(question, u"متابعة التعديل"_s)->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !openQuestion(f.dlg.get()); }, 30000));
  // Lets queued events run first, so that a form closing late would be noticed below.
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.dlg->isVisible());
  EXPECT_EQ(f.lines[3]->text(), u"محمد"_s);

  // Choosing to go on editing settles nothing for later: the next Escape asks again.
  f.press(f.lines[3], Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return (question = openQuestion(f.dlg.get())); }, 30000));
  buttonTitled(question, u"تجاهل"_s)->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.dlg->isVisible(); }, 30000));
  EXPECT_EQ(f.dlg->result(), QDialog::Rejected);
  EXPECT_EQ(f.checks, 0);
}

} // namespace
