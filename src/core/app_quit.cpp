#include "core/app_quit.h"

#include "core/ui/hs_style.h"
#include "offline/offline_sync.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace {

// How long the count of what waits for the next start stays on screen before the end.
constexpr int kLeftShownMs = 2500;

QPointer<QWidget> g_view;

// A dimmed layer over the whole window with a card in its middle: what the program finishes
// before it ends.
class ClosingNotice : public QWidget {
public:
  explicit ClosingNotice(QWidget *over) : QWidget(over) {
    setObjectName(QStringLiteral("closingNotice"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_NoMousePropagation);
    auto *outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("closingCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setFixedWidth(380);
    card->setStyleSheet(HsStyle::withPalette(QStringLiteral(
        "#closingCard{background:white;border:1px solid $line;border-radius:16px;}"
        "#closingTitle{color:$navy;font-weight:700;}"
        "#closingText{color:$muted;}")));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(24, 22, 24, 22);
    col->setSpacing(12);
    title_ = new QLabel(AppQuit::kFinishing, card);
    title_->setObjectName(QStringLiteral("closingTitle"));
    QFont f = title_->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title_->setFont(f);
    title_->setWordWrap(true);
    col->addWidget(title_);
    text_ = new QLabel(QStringLiteral("يُكمل البرنامج إرسال العملية الجارية ثم يُغلق."), card);
    text_->setObjectName(QStringLiteral("closingText"));
    text_->setWordWrap(true);
    col->addWidget(text_);
    bar_ = new QProgressBar(card);
    bar_->setRange(0, 0); // runs until the sync has finished
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    col->addWidget(bar_);
    outer->addWidget(card, 0, Qt::AlignCenter);
    over->installEventFilter(this);
    setGeometry(over->rect());
    show();
    raise();
    // Nothing under it takes a key while the program ends.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
  }

  // The sync has finished: what waits for the next start.
  void showLeft(int writes) {
    title_->setText(AppQuit::leftForNextStart(writes));
    text_->setText(QStringLiteral("انتهت المزامنة الجارية، وسيُغلق البرنامج الآن."));
    bar_->hide();
    layout()->activate(); // the card closes up over the bar at once
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == parent() && event->type() == QEvent::Resize)
      setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(11, 31, 92, 110)); // the navy of the palette, dimmed
  }

private:
  QLabel *title_ = nullptr;
  QLabel *text_ = nullptr;
  QProgressBar *bar_ = nullptr;
};

QPointer<ClosingNotice> g_notice;

} // namespace

namespace AppQuit {

QString leftForNextStart(int writes) {
  return QStringLiteral("ستُرسل ") + QString::number(writes) +
         QStringLiteral(" عملية عند التشغيل التالي.");
}

void install(VelAppHost *host) {
  g_view = host->view;
  host->beforeQuit = [](std::function<void()> done) { finishThen(std::move(done)); };
}

QCoro::Task<void> finishThen(std::function<void()> done) {
  OfflineSync &sync = OfflineSync::instance();
  QCoro::Task<void> finishing = sync.finishForClose();
  if (finishing.isReady()) {
    // Nothing was being sent: the program ends as it is asked to.
    done();
    co_return;
  }
  if (g_view && !g_notice) g_notice = new ClosingNotice(g_view);
  co_await std::move(finishing);
  const int left = sync.pending();
  if (left > 0 && g_notice) {
    g_notice->showLeft(left);
    co_await QCoro::sleepFor(std::chrono::milliseconds(kLeftShownMs));
  }
  done();
}

void exit(int code) {
  finishThen([code] { QCoreApplication::exit(code); });
}

} // namespace AppQuit
