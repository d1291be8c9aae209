#pragma once

#include "features/hotel_common/hotel_profile.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class BusyRunner;
class HotelLogo;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Text;

// The owner's form for the hotel profile: business details, address, country,
// currency, language, number format and unit words, with a live preview of the
// invoice header. Language and number format are stored the moment they are
// chosen; everything else is written together by the save button.
class HotelProfileSettings : public QWidget {
  Q_OBJECT
public:
  // hotelName is shown when no business name is entered; top (may be null) is
  // placed at the top of the business card and owned by this form.
  HotelProfileSettings(QString hotelId, QString hotelName, bool canEdit, QWidget *top = nullptr,
                       QWidget *parent = nullptr);

  bool loaded() const { return loaded_; }
  bool dirty() const { return dirty_; }
  bool saving() const;
  // The selected country, Libya when the selected code is not one of the list.
  const HotelCountry &cty() const;

private:
  QCoro::Task<void> init();
  QCoro::Task<void> save();
  QCoro::Task<void> setLang(QString code);
  QCoro::Task<void> setNum(QString key, QString value);
  // Any typed change: the form now differs from what is stored.
  void touch();

  // Draws the whole form again around the same fields (after a profile change).
  void rebuild();
  // Brings the parts that follow typing up to date: prefixes, currency,
  // previews and the save bar.
  void refreshLive();
  HotelProfileData::Values formValues() const;

  QWidget *field(const QString &label, QLineEdit *edit, bool required = false, bool phone = false);
  QWidget *drop(const QString &label, QComboBox *box, const QString &hint = {});
  QWidget *pair(QWidget *first, QWidget *second);
  QWidget *namesCard();
  QWidget *numCard();
  QWidget *invoicePreview();

  QString hotelId_;
  QString hotelName_;
  bool canEdit_;
  QPointer<QWidget> top_;

  // One field per profile key that is typed, and one per word key.
  QMap<QString, QLineEdit *> edits_;
  // Profile keys without a field, written back as loaded.
  QMap<QString, QString> kept_;
  QString countryCode_ = QStringLiteral("LY");
  QString currency_ = QStringLiteral("LYD");
  bool loaded_ = false;
  bool dirty_ = false;
  BusyRunner *saving_ = nullptr;

  QVBoxLayout *root_ = nullptr;
  QPointer<QWidget> content_;
  // Parts of the drawn form that follow typing.
  QList<QPointer<QLabel>> dialBoxes_;
  QPointer<QComboBox> currencyBox_;
  QPointer<QComboBox> countryBox_;
  QPointer<QLabel> wordsPreview_;
  QPointer<QWidget> logoSlot_;
  QPointer<HotelLogo> logo_;
  QString logoName_;
  QPointer<QLabel> previewName_;
  QPointer<QLabel> previewAddress_;
  QPointer<QLabel> previewPhones_;
  QPointer<Text> status_;
  QPointer<QPushButton> saveButton_;
};
