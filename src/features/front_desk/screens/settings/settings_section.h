#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class HotelSystemScreen;
#include <QComboBox>
#include <QPushButton>
class QVBoxLayout;

// The settings section of the main screen: the hotel profile with its logo,
// the printer, the version, the text scale, the entries to the contracts,
// pricing and lock settings, the hotel's day start and where rooms are kept.
// Laid out by the profile's language and drawn again when the profile changes.
class HsSettingsSection : public QWidget {
  Q_OBJECT
public:
  explicit HsSettingsSection(HotelSystemScreen &host, QWidget *parent = nullptr);

  QCoro::Task<void> pickLogo();
  QCoro::Task<void> removeLogo();
  // The day-start drop-down's choice: kept at once, stored, then the desk reloads.
  QCoro::Task<void> chooseDayStart(int hour);

  QComboBox *dayStartBox() const { return dayStart_; }

private:
  void rebuild();
  QWidget *logoRow();
  QWidget *fontScaleCard();
  QWidget *dayStartCard();
  QWidget *entryCard(const QString &title, const QString &text, const QString &pageId);
  void refreshLogoButtons();

  QPointer<HotelSystemScreen> host_;
  bool builtEn_ = false;
  QVBoxLayout *col_;
  QPointer<QWidget> content_;
  QPointer<QComboBox> dayStart_;
  QPointer<QPushButton> pickBtn_;
  QPointer<QPushButton> removeBtn_;
};
