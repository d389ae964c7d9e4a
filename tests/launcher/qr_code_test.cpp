// The QR code: it decodes to the address shown beside it, also from a screenshot scaled down,
// is drawn with modules of whole pixels, keeps its quiet zone and opens large in a window of its
// own. Decoded by zbarimg, a reader that shares no code with the encoder. CTest runs the window
// tests also under QT_SCALE_FACTOR, as on a high-dpi screen.
#include "launcher_fixture.h"
#include "launcher/qt/qr_code_view.h"

#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace velmora::test;

namespace {

const QRgb black = qRgb(0, 0, 0);
const QRgb white = qRgb(255, 255, 255);

bool IsBlack(const QImage& image, int x, int y)
{
    return (image.pixel(x, y) | 0xff000000) == black;
}

// What zbarimg reads in image, as it is; empty when it finds no code.
QString Decode(const QImage& image)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("code.png");
    if (!image.save(file)) {
        return {};
    }
    QProcess reader;
    reader.start("zbarimg", {"--quiet", "--raw", file});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

// A screenshot shrunk as an image viewer or a chat program would, smoothed.
QImage Scaled(const QImage& image, double factor)
{
    return image.scaled((QSizeF(image.size()) * factor).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Checks that image holds only black and white, the code in squares of whole pixels on one grid,
// centred, with white for two modules at the least around it; returns the pixels a module (0
// after a failure).
int VerifyWholeModules(const QImage& image)
{
    QRect dark;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000;
            if (pixel != black && pixel != white) {
                qWarning("pixel %d,%d is %x", x, y, pixel);
                return 0;
            }
            if (pixel == black) {
                dark |= QRect(x, y, 1, 1);
            }
        }
    }
    // The top-left finder pattern's first row is seven modules wide; a code is 21, 25, ... wide.
    int finder = 0;
    while (finder < dark.width() && IsBlack(image, dark.left() + finder, dark.top())) {
        ++finder;
    }
    const int step = finder / 7;
    if (step == 0 || finder % 7 != 0 || dark.width() != dark.height() || dark.width() % step != 0
        || (dark.width() / step - 21) % 4 != 0) {
        qWarning("finder %d px, code %dx%d px: no whole modules", finder, dark.width(), dark.height());
        return 0;
    }
    for (int y = dark.top(); y <= dark.bottom(); ++y) {
        for (int x = dark.left(); x <= dark.right(); ++x) {
            const int cellLeft = dark.left() + (x - dark.left()) / step * step;
            const int cellTop = dark.top() + (y - dark.top()) / step * step;
            if (IsBlack(image, x, y) != IsBlack(image, cellLeft, cellTop)) {
                qWarning("pixel %d,%d differs from its module at %d,%d", x, y, cellLeft, cellTop);
                return 0;
            }
        }
    }
    const int left = dark.left();
    const int right = image.width() - 1 - dark.right();
    const int top = dark.top();
    const int bottom = image.height() - 1 - dark.bottom();
    if (std::min({left, right, top, bottom}) < 2 * step || std::abs(left - right) > 1 || std::abs(top - bottom) > 1) {
        qWarning("margins %d %d %d %d for %d px a module", left, top, right, bottom, step);
        return 0;
    }
    return step;
}

QrCodeWindow* LargeCodeOf(MainForm& form)
{
    return form.findChild<QrCodeWindow*>();
}

// Clicks the window's code and waits for the large one.
QrCodeWindow* OpenLargeCode(LauncherFixture& launcher)
{
    QTest::mouseClick(launcher.Find<QrCodeView>("BarcodeQR1"), Qt::LeftButton);
    QrCodeWindow* large = LargeCodeOf(launcher.Form());
    if (large != nullptr && !QTest::qWaitForWindowExposed(large)) {
        return nullptr;
    }
    return large;
}

}  // namespace

class QrCodeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PrepareTestEnvironment(); }

    void windowShowsTheAddressAsCode()
    {
        LauncherFixture launcher;
        WriteFileBytes(launcher.ConfigFile(), "[general]\r\nPort=19120\r\n");
        MainForm& form = launcher.Open();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString shown = launcher.Find<QLineEdit>("edtUrl")->text();
        QVERIFY(shown.endsWith(":19120"));
        auto* view = launcher.Find<QrCodeView>("BarcodeQR1");
        // The grab holds the screen's pixels, as many as the scale factor gives.
        const QImage grabbed = view->grab().toImage();
        QCOMPARE(grabbed.size(), (QSizeF(view->size()) * view->devicePixelRatioF()).toSize());
        const int step = VerifyWholeModules(grabbed);
        QVERIFY(step >= 2);
        QCOMPARE(view->ModulePixels(), step);
        QCOMPARE(Decode(grabbed), shown);
        // A screenshot scaled to half keeps a code of 4 pixels a module readable; the small box
        // holds that many from scale 2 on, below that the large code is the one to scan.
        if (step >= 4) {
            QCOMPARE(Decode(Scaled(grabbed, 0.5)), shown);
        }
    }

    void largeCodeOpensOnAClickAndClosesOnEscOrAClick()
    {
        LauncherFixture launcher;
        launcher.UseRecordingServer();
        WriteFileBytes(launcher.ConfigFile(), "[general]\r\nPort=19120\r\n");
        MainForm& form = launcher.Open("/srv/share");
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        launcher.Find<QPushButton>("btnActivate")->click();
        QVERIFY(form.IsRunning());
        const QString shown = launcher.Find<QLineEdit>("edtUrl")->text();
        QVERIFY(LargeCodeOf(form) == nullptr);

        QPointer<QrCodeWindow> large = OpenLargeCode(launcher);
        QVERIFY(large != nullptr);
        QVERIFY(large->isWindow());
        QCOMPARE(large->windowTitle(), shown);
        const QImage grabbed = large->View()->grab().toImage();
        const int step = VerifyWholeModules(grabbed);
        QVERIFY2(step >= 6, qPrintable(QString("%1 px a module").arg(step)));
        QCOMPARE(large->View()->ModulePixels(), step);
        QCOMPARE(Decode(grabbed), shown);
        QCOMPARE(Decode(Scaled(grabbed, 0.5)), shown);

        // Esc closes the large code and leaves the server alone (in the window, Esc means Stop).
        QTest::keyClick(large, Qt::Key_Escape);
        QTRY_VERIFY(large.isNull());
        QVERIFY(form.IsRunning());

        large = OpenLargeCode(launcher);
        QVERIFY(large != nullptr);
        QTest::mouseClick(large->View(), Qt::LeftButton);
        QTRY_VERIFY(large.isNull());
        QVERIFY(form.IsRunning());
    }

    void largeCodeFollowsTheAddress()
    {
        LauncherFixture launcher;
        MainForm& form = launcher.Open();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QPointer<QrCodeWindow> large = OpenLargeCode(launcher);
        QVERIFY(large != nullptr);
        auto* port = launcher.Find<QLineEdit>("edtPort");
        port->setText("19121");
        form.ShowServerAddress();
        QCOMPARE(Decode(large->View()->grab().toImage()), launcher.Find<QLineEdit>("edtUrl")->text());
        // An address too long for a code: the window goes and no click brings up an empty one.
        port->setText(QString(3000, '9'));
        form.ShowServerAddress();
        QTRY_VERIFY(large.isNull());
        QVERIFY(OpenLargeCode(launcher) == nullptr);
    }

    void wholeModulesWithQuietZoneAtEverySize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        // The window's 61 x 58 at scale factors 1, 1.25, 1.5, 2 and 3, and a wide box.
        for (const QSize size : {QSize(61, 58), QSize(76, 72), QSize(91, 87), QSize(122, 116), QSize(183, 174),
                                 QSize(100, 60)}) {
            const QByteArray name = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            QTest::newRow("short, " + name) << "http://10.0.0.2" << size;
            QTest::newRow("longest, " + name) << "http://255.255.255.255:65535" << size;
        }
    }

    void wholeModulesWithQuietZoneAtEverySize()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        const QImage image = DrawQrCode(text, size);
        QVERIFY(VerifyWholeModules(image) > 0);
        QCOMPARE(Decode(image), text);
    }

    void nothingToEncodeDrawsWhite_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no text") << QString() << QSize(61, 58);
        QTest::newRow("too small for a pixel a module") << "http://10.0.0.2" << QSize(24, 24);
    }

    void nothingToEncodeDrawsWhite()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        const QImage image = DrawQrCode(text, size);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QVERIFY(!IsBlack(image, x, y));
            }
        }
    }
};

QTEST_MAIN(QrCodeTest)
#include "qr_code_test.moc"
