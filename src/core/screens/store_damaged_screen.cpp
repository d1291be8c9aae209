/*
 * Covers its parent with an opaque page saying that the local database is damaged, and offers to
 * restore the latest automatic backup or close the program. The constructor looks for a backup
 * once, and that decides whether the backup line and the restore button exist at all. A click on
 * restore looks up the latest backup again and restores it. A failure is shown on the card and can
 * be retried, while success either emits a signal or turns the same card into a notice to reopen
 * the program, depending on the mode given at construction.
 */
#include "core/screens/store_damaged_screen.h"

#include "core/app_quit.h"
#include "core/ui/hs_style.h"
#include "core/ui/wall_clock.h"
#include "offline/auto_backup.h"
#include "offline/local_db.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The # selectors match the object names set in the constructor, so a name must change in both
// places. The $ colour names go through HsStyle::withPalette before the sheet is applied.
const char *kStyle = R"(
  #damagedCard { background: white; border: 1px solid $line; border-radius: 16px; }
  #damagedTitle { color: $red; font-weight: 700; font-size: 15pt; }
  #damagedMessage { color: $ink; font-size: 11pt; }
  #damagedBackup { color: $navy; font-weight: 600; font-size: 11pt; }
  #damagedNote { color: $muted; font-size: 10pt; }
  #damagedError { color: $red; font-size: 10pt; }
)";

QLabel *line(const QString &text, const char *name) {
  auto *l = new QLabel(text);
  l->setObjectName(QString::fromLatin1(name));
  l->setWordWrap(true);
  return l;
}

// Date and time keep their own left-to-right order inside the Arabic sentence.
QString stamp(const QDateTime &instant) {
  // U+2066 opens a left-to-right isolate and U+2069 closes it. Date and time are wrapped
  // separately, so 2024/03/05 and 14:07 each keep their order while the Arabic word between them
  // follows the sentence.
  const auto ltr = [](const QString &text) { return QChar(0x2066) + text + QChar(0x2069); };
  const QDateTime t = WallClock::shown(instant);
  return ltr(t.toString(QStringLiteral("yyyy/MM/dd"))) + QStringLiteral(" الساعة ") +
         ltr(t.toString(QStringLiteral("HH:mm")));
}
} // namespace

StoreDamagedScreen::StoreDamagedScreen(const QString &message, AfterRestore after, QWidget *parent)
    : QWidget(parent), after_(after) {
  setObjectName(QStringLiteral("storeDamaged"));
  setLayoutDirection(Qt::RightToLeft);
  setAutoFillBackground(true); // opaque, in the page colour of the theme
  HsStyle::sheet(this, HsStyle::withPalette(QString::fromLatin1(kStyle)));
  // No layout of the parent manages this widget, so it takes the parent's size here, follows later
  // resizes through the event filter, and is raised above its siblings.
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
  }

  auto *outer = new QVBoxLayout(this);
  outer->setAlignment(Qt::AlignCenter);
  auto *card = new QWidget;
  card->setObjectName(QStringLiteral("damagedCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setMinimumWidth(460);
  card->setMaximumWidth(560);
  outer->addWidget(card);
  auto *col = new QVBoxLayout(card);
  col->setContentsMargins(28, 24, 28, 24);
  col->setSpacing(12);

  title_ = line(QStringLiteral("قاعدة البيانات المحلية تالفة"), "damagedTitle");
  col->addWidget(title_);
  message_ = line(message, "damagedMessage");
  col->addWidget(message_);

  const auto latest = AutoBackup::latest();
  if (latest) {
    backup_ = line(QStringLiteral("آخر نسخة احتياطية تلقائية: ") + stamp(latest->lastModified()),
                   "damagedBackup");
    col->addWidget(backup_);
    note_ = line(QStringLiteral("تعود البيانات المحلية إلى وقت هذه النسخة، ثم تُستكمل من الخادم عند "
                                "المزامنة. ما سُجّل على هذا الجهاز بعدها ولم يُزامَن لا يعود."),
                 "damagedNote");
  } else {
    note_ = line(QStringLiteral("لا توجد نسخة احتياطية تلقائية على هذا الجهاز للاستعادة منها."),
                 "damagedNote");
  }
  col->addWidget(note_);
  error_ = line(QString(), "damagedError");
  error_->hide();
  col->addWidget(error_);

  auto *row = new QHBoxLayout;
  row->setSpacing(10);
  if (latest) {
    restore_ =
        HsStyle::button(QStringLiteral("استعادة آخر نسخة احتياطية"), HsStyle::Button::Primary);
    restore_->setObjectName(QStringLiteral("restoreLatest"));
    connect(restore_, &QPushButton::clicked, this, &StoreDamagedScreen::restoreLatest);
    row->addWidget(restore_);
  }
  auto *close = HsStyle::button(QStringLiteral("إغلاق البرنامج"), HsStyle::Button::Ghost);
  close->setObjectName(QStringLiteral("closeProgram"));
  connect(close, &QPushButton::clicked, this, [] { AppQuit::exit(1); });
  row->addWidget(close);
  row->addStretch(1);
  col->addSpacing(4);
  col->addLayout(row);
}

QString StoreDamagedScreen::title() const {
  return title_->text();
}

QString StoreDamagedScreen::errorText() const {
  // isHidden() reports only an explicit hide, so the text can be read even while the screen itself
  // is not shown.
  return error_->isHidden() ? QString() : error_->text();
}

bool StoreDamagedScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  // The base class returns false, so the parent still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void StoreDamagedScreen::restoreLatest() {
  const auto latest = AutoBackup::latest();
  if (!latest) return;
  // Disabled before the restore starts; only the failure path enables it again, so a successful
  // restore cannot be repeated from this screen.
  restore_->setEnabled(false);
  try {
    AutoBackup::restore(latest->filePath());
  } catch (const LocalDbError &e) {
    error_->setText(e.message());
    error_->show();
    restore_->setEnabled(true);
    return;
  }
  // In this mode the card is left as it is, and whoever receives the signal takes over.
  if (after_ == AfterRestore::Continue) {
    emit restored();
    return;
  }
  showRestored();
}

// Reached only from the restore button, which exists only when a backup was found, so backup_ and
// restore_ are not null here. The close button stays as the one remaining action.
void StoreDamagedScreen::showRestored() {
  title_->setText(QStringLiteral("تمت استعادة آخر نسخة احتياطية"));
  // A widget's own style sheet wins over its ancestor's, so this replaces the red of
  // #damagedTitle.
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(HsC::green.name()));
  message_->setText(QStringLiteral("تمت الاستعادة. أغلق التطبيق وافتحه من جديد."));
  backup_->hide();
  note_->hide();
  error_->hide();
  restore_->hide();
}
