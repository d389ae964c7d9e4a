// The QR code: it decodes to the address shown beside it, stays sharp at every scale and
// keeps its quiet zone. Decoded by zbarimg, a reader that shares no code with the encoder.
// CTest runs this program also under QT_SCALE_FACTOR, as on a high-dpi screen.
#include "launcher_fixture.h"
#include "qr_code_view.h"

#include <QLineEdit>
#include <QProcess>
#include <QtTest>

using namespace velmora::test;

namespace {

const QRgb black = qRgb(0, 0, 0);
const QRgb white = qRgb(255, 255, 255);

// What zbarimg reads in image; empty when it finds no code.
QString Decode(const QImage& image)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("code.png");
    // Enlarged without smoothing, so that the reader sees the pixels as drawn.
    if (!image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(file)) {
        return {};
    }
    QProcess reader;
    reader.start("zbarimg", {"--quiet", "--raw", file});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

// Checks that image holds only black and white, and white for four modules around the code.
void VerifySharpWithQuietZone(const QImage& image)
{
    QRect dark;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000;
            QVERIFY2(pixel == black || pixel == white,
                     qPrintable(QString("pixel %1,%2 is %3").arg(x).arg(y).arg(pixel, 0, 16)));
            if (pixel == black) {
                dark |= QRect(x, y, 1, 1);
            }
        }
    }
    // The top-left finder pattern's first row is seven modules wide.
    int finder = 0;
    while ((image.pixel(dark.left() + finder, dark.top()) | 0xff000000) == black) {
        ++finder;
    }
    const double quiet = 4 * finder / 7.0 - 1;  // a module may come out a pixel smaller
    const int side = std::min(image.width(), image.height());
    const QRect square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    QVERIFY(dark.left() - square.left() >= quiet);
    QVERIFY(dark.top() - square.top() >= quiet);
    QVERIFY(square.right() - dark.right() >= quiet);
    QVERIFY(square.bottom() - dark.bottom() >= quiet);
}

}  // namespace

class QrCodeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PrepareTestEnvironment(); }

    void windowShowsTheAddressAsCode()
    {
        LauncherFixture launcher;
        WriteFileBytes(launcher.ConfigFile(), "[general]\r\nPort=8080\r\n");
        TmainForm& form = launcher.Open();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString shown = launcher.Find<QLineEdit>("edtUrl")->text();
        QVERIFY(shown.endsWith(":8080"));
        auto* view = launcher.Find<QrCodeView>("BarcodeQR1");
        // The grab holds the screen's pixels, as many as the scale factor gives.
        const QImage grabbed = view->grab().toImage();
        QCOMPARE(grabbed.size(), (QSizeF(view->size()) * view->devicePixelRatioF()).toSize());
        VerifySharpWithQuietZone(grabbed);
        QCOMPARE(Decode(grabbed), shown);
    }

    void sharpWithQuietZoneAtEverySize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        // The window's 61 x 58 at scale factors 1, 1.25, 1.5, 2 and 3.
        for (const QSize size : {QSize(61, 58), QSize(76, 72), QSize(91, 87), QSize(122, 116), QSize(183, 174)}) {
            const QByteArray name = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            QTest::newRow("short, " + name) << "http://10.0.0.2" << size;
            QTest::newRow("longest, " + name) << "http://255.255.255.255:65535" << size;
        }
    }

    void sharpWithQuietZoneAtEverySize()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        const QImage image = DrawQrCode(text, size);
        VerifySharpWithQuietZone(image);
        QCOMPARE(Decode(image), text);
    }

    void nothingToEncodeDrawsWhite()
    {
        const QImage image = DrawQrCode(QString(), QSize(61, 58));
        QCOMPARE(image.pixel(30, 29), white);
        QCOMPARE(Decode(image), QString());
    }
};

QTEST_MAIN(QrCodeTest)
#include "qr_code_test.moc"
