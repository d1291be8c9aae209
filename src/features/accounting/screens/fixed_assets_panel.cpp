/*
 * Shows the register of fixed assets with its totals and lets the user add an asset, dispose of
 * one or post overdue depreciation. The panel draws itself once, then load fetches the assets and
 * the treasuries in one reply and redraws from them. Adding and disposing ask through bxForm, copy
 * the answers into plain values and hand an action to BxPanel::run, which reloads afterwards;
 * catching up needs no form. The depreciation figures come from the backend, and the panel merely
 * adds them up.
 */
#include "features/accounting/screens/fixed_assets_panel.h"

#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/screens/books_sections.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>

namespace {

QString str(const Row &row, const char *key) {
  return bx::text(row.value(QLatin1String(key)));
}
double num(const Row &row, const char *key) {
  return BooksExtra::n(row.value(QLatin1String(key)));
}
// An exact match: an asset with another status is left out of the totals and gets no disposal
// button.
bool isActive(const Row &asset) {
  return str(asset, "status") == QLatin1String("active");
}

} // namespace

// Accepts "2024-03-05" and "20240305", with an optional time and zone that are checked for form
// but then ignored: "2024-03-05T23:30:00+03:00" gives 5 March. Month and day need two digits, so
// "2024-3-5" is refused, and so are digits other than 0 to 9.
std::optional<QDate> assetDate(const QString &text) {
  static const QRegularExpression re(
      QStringLiteral("^([0-9]{4})-?([0-9]{2})-?([0-9]{2})"
                     "(?:[T ][0-9]{2}(?::?[0-9]{2}(?::?[0-9]{2}(?:[.,][0-9]+)?)?)?"
                     "(?: ?[zZ]|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // The pattern checks just the shape; "2024-02-30" matches it and is refused here.
  if (!d.isValid()) return std::nullopt;
  return d;
}

// rebuild can be called here because the base part is complete and the call reaches this class's
// build. load then runs on by itself and redraws when the reply arrives.
FixedAssetsPanel::FixedAssetsPanel(QString pid, QWidget *parent)
    : BxPanel(parent), pid_(std::move(pid)) {
  setObjectName(QStringLiteral("fixedAssetsPanel"));
  rebuild();
  auto loading = load();
}

// Reports a failure through failure_ instead of throwing, so callers may drop the task. If a
// reload fails, the figures already loaded stay in place.
QCoro::Task<void> FixedAssetsPanel::load() {
  QPointer<FixedAssetsPanel> self(this);
  QString failure;
  try {
    // A local copy stays valid for the request even if the panel is destroyed during the wait.
    const QString pid = pid_;
    const Row reply = co_await BooksExtra::assets(pid);
    const QList<Row> assets = BooksExtra::list(reply.value(QStringLiteral("assets")));
    const QList<Row> treasuries = BooksExtra::list(reply.value(QStringLiteral("treasuries")));
    // Members are touched just after this check, and both lists are replaced together, so the
    // assets and treasuries come from the same reply.
    if (!self) co_return;
    assets_ = assets;
    treasuries_ = treasuries;
    loaded_ = true;
    failure_.clear();
  } catch (...) {
    failure = bx::err(std::current_exception());
  }
  if (!self) co_return;
  if (!failure.isEmpty()) failure_ = failure;
  rebuild();
}

// Draws one of three states: a spinner before the first reply, an error with a retry, or the
// register. It reads members and does not change them.
QWidget *FixedAssetsPanel::build() {
  QPointer<FixedAssetsPanel> self(this);
  if (!loaded_) {
    if (failure_.isEmpty()) return bxSpinner();
    return vk::loadError(failure_, [self] {
      if (self) auto loading = self->load();
    });
  }
  // Amounts become whole thousandths before they are added, so the sums gather no floating-point
  // error. Book value is taken from the same two sums: a cost of 1,200 with 300 accumulated gives
  // 900.
  qint64 cost = 0, accumulated = 0, monthly = 0;
  for (const Row &a : assets_) {
    if (!isActive(a)) continue;
    cost += Money::fromUnits(num(a, "cost")).millis();
    accumulated += Money::fromUnits(num(a, "accumulated")).millis();
    // An asset written down to its salvage value depreciates no further.
    if (num(a, "nbv") - num(a, "salvage") > 0)
      monthly += Money::fromUnits(num(a, "monthly")).millis();
  }
  QWidget *tiles = bxKpis({
      {QStringLiteral("kpiCost"), QStringLiteral("تكلفة الأصول"), Money(cost).screen(), {}},
      {QStringLiteral("kpiAccumulated"),
       QStringLiteral("مجمع الإهلاك"),
       Money(accumulated).screen(),
       {}},
      {QStringLiteral("kpiBook"), QStringLiteral("القيمة الدفترية"),
       Money(cost - accumulated).screen(), HsC::blue},
      {QStringLiteral("kpiMonthly"), QStringLiteral("الإهلاك الشهري"), Money(monthly).screen(), {}},
  });

  // Read once per build, so the buttons change between enabled and disabled through a rebuild,
  // which BxPanel gives its runner as a callback.
  const bool idle = !busy();
  auto *add = vk::btn(QStringLiteral("＋ أصل ثابت"), [self] {
    if (self) auto t = self->add();
  });
  add->setObjectName(QStringLiteral("addAsset"));
  vk::BtnLook outlined;
  outlined.outlined = true;
  auto *catchUpBtn = vk::btn(
      QStringLiteral("احتساب الإهلاك حتى الشهر الماضي"),
      [self] {
        if (self) auto t = self->catchUp();
      },
      outlined);
  catchUpBtn->setObjectName(QStringLiteral("catchUp"));
  add->setEnabled(idle);
  catchUpBtn->setEnabled(idle);
  auto *buttons = new QWidget;
  buttons->setLayout(actionRow({add, catchUpBtn}));
  buttons->layout()->setContentsMargins(0, 0, 0, 0);

  QList<QWidget *> rows{vk::heading(QStringLiteral("سجل الأصول"))};
  if (assets_.isEmpty())
    rows << vk::note(QStringLiteral("لا توجد أصول مسجّلة. سجّل الأجهزة والأثاث والسيارات التي "
                                    "يزيد عمرها عن سنة بدل تسجيلها مصروفًا."));
  for (qsizetype i = 0; i < assets_.size(); ++i) {
    // A copy, as the disposal button captures the row and a later load replaces the list.
    const Row asset = assets_[i];
    if (i > 0) rows << bxRule();
    const bool disposed = str(asset, "status") == QLatin1String("disposed");
    QString title = str(asset, "name");
    if (disposed)
      title += QStringLiteral(" (مستبعد ") + bx::ltr(bx::d(asset.value("disposed_on"))) + u')';
    QString sub =
        QStringLiteral("شراء ") + bx::ltr(bx::d(asset.value("acquired_on"))) +
        QStringLiteral(" · التكلفة ") + Money::fromReplyOrZero(asset.value("cost")).screen() +
        QStringLiteral(" · العمر ") + str(asset, "life_months") + QStringLiteral(" شهرًا · شهريًا ") +
        Money::fromReplyOrZero(asset.value("monthly")).screen() + QStringLiteral(" · المجمع ") +
        Money::fromReplyOrZero(asset.value("accumulated")).screen() +
        QStringLiteral(" · الدفترية ") + Money::fromReplyOrZero(asset.value("nbv")).screen();
    // An asset with no period yet gets no such text. Otherwise the first seven characters are
    // shown, so 2024-03-01 becomes 2024-03, while the dash is kept whole.
    const QJsonValue last = asset.value(QStringLiteral("last_period"));
    if (!last.isNull() && !last.isUndefined()) {
      const QString d = bx::d(last);
      sub += QStringLiteral(" · آخر إهلاك ") + (d == QStringLiteral("—") ? d : bx::ltr(d.left(7)));
    }
    // Stays null for an asset that is not active, and the row is then made without a button.
    QPushButton *out = nullptr;
    if (isActive(asset)) {
      vk::BtnLook look;
      look.outlined = true;
      look.small = true;
      look.color = HsC::red;
      out = vk::btn(
          QStringLiteral("استبعاد"),
          [self, asset] {
            if (self) auto t = self->dispose(asset);
          },
          look);
      out->setObjectName(QStringLiteral("dispose"));
      out->setEnabled(idle);
    }
    QWidget *row = vk::row(vk::bold(title), sub, out);
    row->setObjectName(QStringLiteral("asset_") + str(asset, "id"));
    rows << row;
  }
  return bxColumn(
      {tiles, buttons,
       vk::note(QStringLiteral("يُحتسب الإهلاك تلقائيًا أول كل شهر للشهر السابق، ولا يتكرر للشهر "
                               "نفسه.")),
       vk::card(rows)},
      14);
}

QCoro::Task<void> FixedAssetsPanel::add() {
  QPointer<FixedAssetsPanel> self(this);
  // One list carries two kinds of answer. The "t:" prefix keeps treasury ids apart from the fixed
  // words, so an id that happened to be "credit" could not be mistaken for one. The first entry is
  // preselected, which is a treasury if there is one and "credit" if not.
  BxChoices pay;
  for (const Row &t : treasuries_)
    pay.append({QStringLiteral("t:") + str(t, "id"), QStringLiteral("من ") + str(t, "name")});
  pay.append({QStringLiteral("credit"), QStringLiteral("آجل على المورد")});
  pay.append({QStringLiteral("capital"), QStringLiteral("مساهمة المالك / رصيد افتتاحي")});
  const QString today = BusinessClock::today().toString(Qt::ISODate);
  // The values follow the member order of BxField: key, label, numeric, initial, options,
  // optional. Reaching a later member means spelling out the ones before it.
  const QList<BxField> fields{
      {QStringLiteral("name"), QStringLiteral("اسم الأصل (مكيف، سيارة، أثاث غرفة…)")},
      {QStringLiteral("cat"), QStringLiteral("التصنيف"), false, QString(), std::nullopt, true},
      {QStringLiteral("date"), QStringLiteral("تاريخ الشراء (yyyy-mm-dd)"), false, today},
      {QStringLiteral("cost"), QStringLiteral("التكلفة"), true},
      {QStringLiteral("salv"), QStringLiteral("القيمة المتبقية في نهاية العمر"), true,
       QStringLiteral("0"), std::nullopt, true},
      {QStringLiteral("life"), QStringLiteral("العمر الإنتاجي بالأشهر"), true,
       QStringLiteral("60")},
      {QStringLiteral("pay"), QStringLiteral("طريقة الدفع"), false, QString(), pay},
      {QStringLiteral("note"), QStringLiteral("ملاحظة"), false, QString(), std::nullopt, true},
  };
  const std::optional<BxForm> form = co_await bxForm(
      this, QStringLiteral("إضافة أصل ثابت"), fields,
      QStringLiteral("يُرسمل في «الأصول الثابتة» 1500 ويُهلك شهريًا بالقسط الثابت ابتداءً من الشهر "
                     "التالي للشراء: مدين مصروف الإهلاك 5070، دائن مجمع الإهلاك 1590."));
  // The panel may have gone while the dialog was open, so this comes before the first use of a
  // member or toast.
  if (!form || !self) co_return;
  // bxCheck just makes sure that the date is not empty; its form is checked here, once the dialog
  // has closed, and a bad one ends the action with a message.
  const std::optional<QDate> date = assetDate(form->value("date"));
  if (!date) {
    toast(QStringLiteral("تاريخ غير صحيح"));
    co_return;
  }
  BooksExtra::NewAsset asset;
  asset.name = form->value("name");
  asset.category = form->value("cat");
  asset.acquired = *date;
  asset.cost = bx::num(*form, "cost");
  asset.salvage = bx::num(*form, "salv");
  // A life typed with a fraction is rounded to whole months, halves upwards: 59.5 becomes 60.
  asset.lifeMonths = static_cast<int>(std::round(bx::num(*form, "life")));
  const QString chosen = form->value("pay");
  // Undoes the prefix: "t:7" becomes pay "treasury" with treasury "7", while "credit" and
  // "capital" are passed on unchanged.
  if (chosen.startsWith(QLatin1String("t:"))) {
    asset.pay = QStringLiteral("treasury");
    asset.treasury = chosen.mid(2);
  } else {
    asset.pay = chosen;
  }
  asset.note = form->value("note");
  const QString pid = pid_;
  // Captures copies and not the panel, so the request does not depend on the panel's members.
  const Action action = [pid, asset] { return BooksExtra::addAsset(pid, asset); };
  co_await run(action, QStringLiteral("تمت إضافة الأصل"));
}

// The row is taken by value because it is still read after the dialog has been awaited.
QCoro::Task<void> FixedAssetsPanel::dispose(Row asset) {
  QPointer<FixedAssetsPanel> self(this);
  // The first choice has an empty value and is preselected. bxCheck accepts it as an answer, since
  // for a choice it tests that something is selected and not that the value has text.
  BxChoices receivers{{QString(), QStringLiteral("— لا يوجد مبلغ —")}};
  for (const Row &t : treasuries_)
    receivers.append({str(t, "id"), str(t, "name")});
  const QList<BxField> fields{
      {QStringLiteral("date"), QStringLiteral("تاريخ الاستبعاد (yyyy-mm-dd)"), false,
       BusinessClock::today().toString(Qt::ISODate)},
      {QStringLiteral("amt"), QStringLiteral("مبلغ البيع (0 للتخريد)"), true, QStringLiteral("0")},
      {QStringLiteral("tre"), QStringLiteral("الخزينة المستلمة"), false, QString(), receivers},
      {QStringLiteral("note"), QStringLiteral("السبب"), false, QString(), std::nullopt, true},
  };
  // Tells the user the book value to compare the sale with: at a book value of 500 and a sale of
  // 300, the difference spoken of is 200.
  const QString note = QStringLiteral("القيمة الدفترية الحالية ") +
                       Money::fromReplyOrZero(asset.value("nbv")).screen() +
                       QStringLiteral(". الفرق بين مبلغ البيع والقيمة الدفترية يُسجَّل في «أرباح "
                                      "وخسائر استبعاد الأصول» 5075. احسب إهلاك الأشهر المنتهية "
                                      "أولًا.");
  const std::optional<BxForm> form =
      co_await bxForm(this, QStringLiteral("استبعاد: ") + str(asset, "name"), fields, note);
  if (!form || !self) co_return;
  const std::optional<QDate> date = assetDate(form->value("date"));
  if (!date) {
    toast(QStringLiteral("تاريخ غير صحيح"));
    co_return;
  }
  const QString id = str(asset, "id");
  const double proceeds = bx::num(*form, "amt");
  // Turns the empty choice into no treasury at all, so the request can tell it from a real id.
  const std::optional<QString> treasury =
      form->value("tre").isEmpty() ? std::nullopt : std::optional(form->value("tre"));
  const QString reason = form->value("note");
  const QDate on = *date;
  const Action action = [id, on, proceeds, treasury, reason] {
    return BooksExtra::dispose(id, on, proceeds, treasury, reason);
  };
  co_await run(action, QStringLiteral("تم الاستبعاد"));
}

// Needs no input. The message depends on the amount posted, so the action shows it itself.
QCoro::Task<void> FixedAssetsPanel::catchUp() {
  QPointer<FixedAssetsPanel> self(this);
  const QString pid = pid_;
  const Action action = [self, pid]() -> QCoro::Task<void> {
    const double posted = co_await BooksExtra::depreciateCatchUp(pid);
    // The posting has been done by now; without the panel there is just nowhere to show the
    // amount.
    if (!self) co_return;
    self->toast(posted > 0 ? QStringLiteral("رُحّل إهلاك بقيمة ") + Money::fromUnits(posted).screen()
                           : QStringLiteral("لا يوجد إهلاك مستحق"));
  };
  // The empty message makes run show none of its own, which would replace the one from the action.
  co_await run(action, QString());
}

// Returned without a parent, so the caller has to place it in a layout or otherwise take
// ownership.
QWidget *fixedAssetsPanel(const QString &pid) {
  return new FixedAssetsPanel(pid);
}
