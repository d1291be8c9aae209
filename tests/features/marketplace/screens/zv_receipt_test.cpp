/*
 * Opens a withdrawal receipt from the wallet page and checks how the picture is fitted, zoomed and
 * refused when it cannot be shown. The fixture swaps in a backend whose signed links point at a
 * loopback server, so the route each test sets for /r3.png decides what the dialog receives. That
 * route has to be set before openReceipt(), which shows the wallet, clicks the receipt button and
 * waits for the result. The tests then work the dialog through its named buttons and compare the
 * scale with the percentage on the label.
 */
#include "features/marketplace/screens/hotel_zv_wallet_screen.h"
#include "features/marketplace/screens/zoom_image.h"
#include "features/marketplace/market_fixture.h"

#include "support/loopback_http.h"
#include "support/scripted_rpc.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

using namespace desk;

namespace {

// Signed links to the receipts lead to the loopback server.
class SigningBackend : public test::FakeBackend {
public:
  QString base;
  QCoro::Task<QString> signedUrl(const QString &, const QString &path, int, int) override {
    // Joins the server's address and the stored path: with "r3.png" the link ends in "/r3.png",
    // the very key the tests use in server.routes.
    co_return base + "/" + path;
  }
};

// Makes a white PNG of the given size with a band across the top, so a saved picture shows where
// the image begins.
QByteArray png(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.fillRect(0, 0, w, 60, QColor(0x1E4FD8));
  p.end();
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

class ReceiptTest : public MarketScreenTest {
protected:
  void SetUp() override {
    MarketScreenTest::SetUp();
    // The base fixture comes first because it sets a backend of its own, which is then replaced.
    // rpc was constructed with the fixture, before any of this, so install() is called only once
    // the new backend is in place; the tables are filled on that one too.
    auto *signing = new SigningBackend;
    signing->base = server.url("");
    BackendClient::setInstance(signing); // the fixture's one goes
    backend = signing;
    rpc.install();
    rpc.reply("get_provider_held_funds", QJsonObject{{"net", 0}, {"count", 0}});
    backend->tables["provider_balances"] = {QJsonObject{{"provider_id", kHotel}, {"balance", 100}}};
    backend->tables["withdrawal_requests"] = {
        QJsonObject{{"provider_id", kHotel}, {"sequence_number", 3}, {"amount", 4500},
                    {"bank_name", "مصرف الجمهورية"}, {"account_number", "001-224"},
                    {"status", "approved"}, {"receipt_path", "r3.png"},
                    {"requested_at", "2026-10-02T10:00:00Z"}}};
  }
  // Opens the receipt from the wallet and waits for what it shows.
  QDialog *openReceipt(HotelZvWalletScreen &w) {
    w.resize(800, 700);
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.loading(); }, 30000));
    // Without a receipt button there is nothing to wait for. The null result is caught by the
    // ASSERT_TRUE(d) in the tests.
    if (!click(&w, "receipt")) return nullptr;
    QDialog *d = nullptr;
    // The dialog is looked up again on each pass because it may not exist yet. The "…" text stands
    // while the receipt is loading; both a picture and an error message replace it, so this wait
    // serves both tests.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      d = w.findChild<QDialog *>("receiptDialog");
      auto *img = d ? d->findChild<QLabel *>("receiptImage") : nullptr;
      return img && img->text() != "…";
    }, 30000));
    return d;
  }
  static QString percent(QDialog *d) { return d->findChild<QLabel *>("zoomPercent")->text(); }
  test::Loopback server;
  test::ScriptedRpc rpc;
};

TEST_F(ReceiptTest, TheReceiptOpensFittedToTheFrameAndZooms) {
  server.routes["/r3.png"] = {200, {}, png(1600, 1000), 0};
  HotelZvWalletScreen w(kHotel, true, {});
  QDialog *d = openReceipt(w);
  ASSERT_TRUE(d);
  auto *view = d->findChild<ZoomImage *>();
  ASSERT_TRUE(view && view->hasImage());
  // The fitted scale depends on the frame, so it is read from the view and the later expectations
  // are multiples of it.
  const double fit = view->fitScale();
  EXPECT_NEAR(view->scale(), fit, 1e-9);
  EXPECT_EQ(percent(d), QString::number(std::lround(fit * 100)) + "٪");
  ASSERT_TRUE(click(d, "zoomIn"));
  ASSERT_TRUE(click(d, "zoomIn"));
  // One step multiplies the scale by 1.25, so two give 1.5625. With a fit of 0.5 that is 0.78125,
  // and the label would read 78.
  EXPECT_NEAR(view->scale(), fit * 1.25 * 1.25, 1e-9);
  QApplication::processEvents();
  EXPECT_EQ(percent(d), QString::number(std::lround(fit * 1.5625 * 100)) + "٪");
  if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    d->grab().save(folder + "/zv_receipt_zoomed.png");
  }
  // A step out divides by the same 1.25, leaving one step above the fit; zoomFit then goes back to
  // the fit from there.
  ASSERT_TRUE(click(d, "zoomOut"));
  EXPECT_NEAR(view->scale(), fit * 1.25, 1e-9);
  ASSERT_TRUE(click(d, "zoomFit"));
  EXPECT_NEAR(view->scale(), fit, 1e-9);
  QApplication::processEvents();
  // Fitted: the whole width shown, nothing to scroll across.
  EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
  if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty())
    d->grab().save(folder + "/zv_receipt.png");
  d->close();
}

TEST_F(ReceiptTest, AReceiptThatIsNoPictureSaysSoWithNothingToZoom) {
  // The server answers 200, so the download itself succeeds and only decoding the bytes as a
  // picture can fail.
  server.routes["/r3.png"] = {200, {}, "%PDF-1.4 not a picture", 0};
  HotelZvWalletScreen w(kHotel, true, {});
  QDialog *d = openReceipt(w);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->findChild<QLabel *>("receiptImage")->text(),
            "تعذّر عرض الإيصال هنا (قد يكون ملف PDF).");
  // The buttons are still found in the dialog but are disabled; the trace names the one that
  // fails.
  for (const char *name : {"zoomIn", "zoomOut", "zoomFit"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(find<QAbstractButton>(d, name)->isEnabled());
  }
  d->close();
}

} // namespace
