#pragma once

#include "build_config.h"

#include <QWidget>

// Values of the build shown by the maker's mark.
namespace ZvBrand {
inline constexpr const char *productName = "منظومة زنتافو";
inline constexpr const char *companyName = BuildConfig::makerName;
inline constexpr const char *supportPhone = BuildConfig::supportPhone;
inline constexpr const char *supportChatUrl = BuildConfig::supportChatUrl;
// Relative to the program's data folder.
inline constexpr const char *logoAsset = "assets/images/zv_logo.png";
} // namespace ZvBrand

// The maker's mark of the login screen: logo, product and company names and
// the support row, which opens the support chat when tapped.
class ZvBrandMark : public QWidget {
  Q_OBJECT
public:
  explicit ZvBrandMark(QWidget *parent = nullptr);

  // Opens the link with the desktop's handler; only https links are opened.
  // False when the link was refused or could not be opened.
  static bool openSupport(const QString &url = QString::fromUtf8(ZvBrand::supportChatUrl));

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *supportRow_;
};
