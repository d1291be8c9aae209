/*
 * Covers its parent widget with a card about the available release and runs the installation. Two
 * timers and the application becoming active call VelUpdate::check(), and VelUpdate::changed leads
 * to rebuild(). That method throws the card away and makes a new one from the release and from
 * busy_, failure_, received_ and expected_, so code that changes these members has to call it
 * afterwards. startInstall() starts a coroutine whose progress reports and outcome reach the
 * screen the same way.
 */
#include "core/update_gate.h"

#include "core/ui/hs_style.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The names after # must match the setObjectName() calls in rebuild(); a rule whose name matches
// nothing is silently without effect.
const char *kCardStyle = R"(
  #updateCard { background: white; border: 1px solid $line; border-radius: 16px; }
  #updateTitle { color: $navy; font-weight: 700; }
  #updateText { color: $ink; }
  #updateNote { color: $muted; }
  #updateError { color: $red; }
  QPushButton#updateInstall { background: $blue; color: white; border: none; border-radius: 10px; padding: 10px; font-weight: 600; }
  QPushButton#updateInstall:hover { background: #1A45BD; }
  QPushButton#updateLater { background: transparent; color: $blue; border: none; padding: 8px; }
)";
} // namespace

UpdateGate::UpdateGate(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("updateGate"));
  setLayoutDirection(Qt::RightToLeft);
  setAutoFillBackground(true); // opaque, in the page colour of the theme
  setStyleSheet(HsStyle::withPalette(QString::fromLatin1(kCardStyle)));

  auto *outer = new QVBoxLayout(this);
  outer->setAlignment(Qt::AlignCenter);

  // Single-shot, so it gives one check 3 seconds after construction; periodic_ then repeats every
  // 180000 ms, which is three minutes.
  firstCheck_.setSingleShot(true);
  connect(&firstCheck_, &QTimer::timeout, this, [] { VelUpdate::check(); });
  firstCheck_.start(3000);
  connect(&periodic_, &QTimer::timeout, this, [] { VelUpdate::check(); });
  periodic_.start(180000);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) VelUpdate::check();
  });
  connect(&VelUpdate::instance(), &VelUpdate::changed, this, &UpdateGate::rebuild);
  rebuild();
}

bool UpdateGate::covering() const {
  const auto &r = VelUpdate::available();
  if (!r) return false;
  // Dismissal holds for one build number: after build 41 is put off, build 42 covers the frame
  // again. A forced release covers whatever was dismissed.
  return r->force || r->build != VelUpdate::dismissed();
}

void UpdateGate::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // rebuild() keeps the gate hidden while it has no parent, so a release that is already known
  // must be looked at again once the gate is placed in a frame.
  if (event->type() == QEvent::ParentChange) rebuild();
}

void UpdateGate::rebuild() {
  delete card_;
  // Cleared at once because the return below leaves no card, and the next rebuild() deletes
  // whatever card_ holds.
  card_ = nullptr;
  // Never a window of its own: it only covers the frame it sits in.
  if (!covering() || !parentWidget()) {
    hide();
    return;
  }
  const VelRelease r = *VelUpdate::available();

  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("updateCard"));
  card_->setMaximumWidth(480);
  card_->setMinimumWidth(420);
  auto *col = new QVBoxLayout(card_);
  col->setContentsMargins(24, 24, 24, 24);
  col->setSpacing(12);

  auto *title = new QLabel(r.force ? QStringLiteral("تحديث إلزامي للمنظومة")
                                   : QStringLiteral("يتوفر تحديث جديد للمنظومة"));
  title->setObjectName(QStringLiteral("updateTitle"));
  QFont tf = title->font();
  tf.setPointSizeF(tf.pointSizeF() * 1.4);
  title->setFont(tf);
  col->addWidget(title);

  QString text = QStringLiteral("الإصدار الحالي ") + VelUpdate::kVersion +
                 QStringLiteral("، ويتوفر الإصدار ") + r.version;
  // The size keeps its left-to-right order inside the Arabic sentence.
  if (r.sizeBytes >= 1)
    text += QStringLiteral(" (") + QChar(0x2066) + VelUpdate::mb(r.sizeBytes) + QChar(0x2069) +
            QStringLiteral(")");
  text += QStringLiteral(". ") + (r.force ? QStringLiteral("يلزم التحديث قبل المتابعة.")
                                          : QStringLiteral("يمكنك التحديث الآن أو لاحقًا."));
  auto *body = new QLabel(text);
  body->setObjectName(QStringLiteral("updateText"));
  body->setWordWrap(true);
  col->addWidget(body);

  // Notes of blanks alone count as none. Longer notes scroll within a height of 160, so they
  // cannot push the buttons off the card.
  if (!r.notes.trimmed().isEmpty()) {
    auto *notes = new QLabel(r.notes.trimmed());
    notes->setWordWrap(true);
    notes->setObjectName(QStringLiteral("updateNote"));
    auto *scroll = new QScrollArea;
    scroll->setWidget(notes);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(160);
    col->addWidget(scroll);
  }

  if (busy_) {
    auto *bar = new QProgressBar;
    bar->setTextVisible(false);
    // With 512 of 2048 bytes received the bar stands at 250 of 1000 and the status says 25%. The
    // clamp holds both at full if more arrives than was announced, and a total of 0 means that it
    // is not known yet.
    if (expected_ > 0) {
      bar->setRange(0, 1000);
      bar->setValue(int(std::clamp(double(received_) / double(expected_), 0.0, 1.0) * 1000));
    } else {
      bar->setRange(0, 0); // runs without a value
    }
    col->addWidget(bar);
    QString status = QStringLiteral("جارٍ التنزيل…");
    if (expected_ > 0) {
      const int pct =
          int(std::lround(std::clamp(double(received_) / double(expected_), 0.0, 1.0) * 100));
      status = QStringLiteral(
                   "جارٍ التنزيل %1% · سيُغلق التطبيق ويعيد فتح نفسه بعد التثبيت. لا تُطفئ الجهاز.")
                   .arg(pct);
    }
    auto *statusLabel = new QLabel(status);
    statusLabel->setObjectName(QStringLiteral("updateNote"));
    statusLabel->setWordWrap(true);
    col->addWidget(statusLabel);
  } else {
    // A failure from the last attempt changes the wording only: first try and retry both go
    // through startInstall(), which clears it.
    if (!failure_.isEmpty()) {
      auto *err = new QLabel(failure_);
      err->setObjectName(QStringLiteral("updateError"));
      err->setWordWrap(true);
      col->addWidget(err);
    }
    auto *install = new QPushButton(failure_.isEmpty() ? QStringLiteral("تنزيل وتثبيت ") + r.version
                                                       : QStringLiteral("إعادة المحاولة"));
    install->setObjectName(QStringLiteral("updateInstall"));
    install->setCursor(Qt::PointingHandCursor);
    connect(install, &QPushButton::clicked, this, &UpdateGate::startInstall);
    col->addWidget(install);
    if (!r.force) {
      auto *later = new QPushButton(QStringLiteral("لاحقًا"));
      later->setObjectName(QStringLiteral("updateLater"));
      later->setCursor(Qt::PointingHandCursor);
      // The number is taken now, so the click puts off the build this card shows even if another
      // has become available since.
      const int build = r.build;
      connect(later, &QPushButton::clicked, this, [build] { VelUpdate::setDismissed(build); });
      col->addWidget(later);
    }
    auto *note =
        new QLabel(QStringLiteral("بيانات الفندق والعمل دون اتصال تبقى كما هي بعد التحديث."));
    note->setObjectName(QStringLiteral("updateNote"));
    note->setWordWrap(true);
    col->addWidget(note);
  }
  // The cast holds because the constructor gave the gate a QVBoxLayout.
  static_cast<QVBoxLayout *>(layout())->addWidget(card_, 0, Qt::AlignCenter);
  card_->show();
  show();
  raise();
}

void UpdateGate::startInstall() {
  const auto release = VelUpdate::available();
  // The busy_ test keeps a second installation from starting while one runs.
  if (!release || busy_) return;
  busy_ = true;
  failure_.clear();
  received_ = 0;
  expected_ = 0;
  rebuild();
  QPointer<UpdateGate> self = this;
  // The lambda captures nothing and gets everything as parameters. A coroutine copies its
  // parameters into its own frame, whereas captures stay in the lambda object, which is gone once
  // startInstall() returns.
  auto run = [](QPointer<UpdateGate> self, VelRelease r) -> QCoro::Task<void> {
    QString failure;
    try {
      co_await VelUpdate::install(r, [self](qint64 got, qint64 total) {
        // The gate may be destroyed while the installation runs; the QPointer is then null, and
        // the report is dropped.
        if (!self) return;
        self->received_ = got;
        self->expected_ = total;
        self->rebuild();
      });
    } catch (const std::exception &e) {
      // The exception's text becomes the message on the card. Without an exception failure stays
      // empty, and the card returns to its install button if it is still covering.
      failure = QString::fromStdString(e.what());
    }
    if (!self) co_return;
    self->busy_ = false;
    self->failure_ = failure;
    self->rebuild();
  };
  // A QCoro task starts at once and goes on after its handle is dropped, so the returned task need
  // not be kept.
  run(self, *release);
}
