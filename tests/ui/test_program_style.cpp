// The program's style draws scroll bars pixel for pixel as its base style does, whether the
// picture is painted anew or comes from the cache, and a bar that differs in anything painted
// never reuses another's picture.

#include "ui/ProgramStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>

#include <memory>

namespace {

struct Bar {
    Qt::Orientation orientation = Qt::Vertical;
    QSize size{14, 600};
    int maximum = 250;
    int pageStep = 5;
    int value = 0;
    bool enabled = true;
    QStyle::SubControls active = QStyle::SC_None;
    bool sunken = false;
    bool dark = false;
};

QPalette PaletteOf(const Bar& bar) {
    QPalette palette;
    if (bar.dark) {
        palette.setColor(QPalette::Button, QColor(40, 44, 52));
        palette.setColor(QPalette::Window, QColor(30, 30, 30));
        palette.setColor(QPalette::WindowText, Qt::white);
    }
    palette.setCurrentColorGroup(bar.enabled ? QPalette::Active : QPalette::Disabled);
    return palette;
}

// The bar drawn by `style`, as a scroll bar widget draws itself (at the origin), on magenta.
QImage Draw(QStyle& style, const Bar& bar) {
    QStyleOptionSlider option;
    option.rect = QRect(QPoint(0, 0), bar.size);
    option.orientation = bar.orientation;
    option.minimum = 0;
    option.maximum = bar.maximum;
    option.pageStep = bar.pageStep;
    option.singleStep = 1;
    option.sliderPosition = option.sliderValue = bar.value;
    option.palette = PaletteOf(bar);
    option.state = bar.enabled ? QStyle::State_Enabled | QStyle::State_Active : QStyle::State_None;
    if (bar.orientation == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    if (bar.sunken)
        option.state |= QStyle::State_Sunken;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = bar.active;
    QImage image(bar.size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter);
    return image;
}

Bar Horizontal() {
    Bar bar;
    bar.orientation = Qt::Horizontal;
    bar.size = QSize(420, 14);
    bar.value = 100;
    return bar;
}

} // namespace

Q_DECLARE_METATYPE(Bar)

class TestProgramStyle : public QObject {
    Q_OBJECT
private slots:
    void SameAsBase_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<Bar>("bar");
        // Rows that differ only in one thing follow each other, so a picture kept under too
        // loose a key would show.
        Bar bar;
        QTest::newRow("vertical, top") << "fusion" << bar;
        bar.value = 120;
        QTest::newRow("vertical, middle") << "fusion" << bar;
        bar.maximum = 8;
        QTest::newRow("long handle") << "fusion" << bar;
        bar.active = QStyle::SC_ScrollBarSlider;
        QTest::newRow("handle under the mouse") << "fusion" << bar;
        bar.sunken = true;
        QTest::newRow("handle pressed") << "fusion" << bar;
        bar.active = QStyle::SC_ScrollBarAddLine;
        QTest::newRow("arrow pressed") << "fusion" << bar;
        bar = Bar();
        bar.enabled = false;
        QTest::newRow("disabled") << "fusion" << bar;
        bar = Bar();
        bar.dark = true;
        QTest::newRow("dark palette") << "fusion" << bar;
        bar = Bar();
        bar.size = QSize(14, 97);
        QTest::newRow("shorter") << "fusion" << bar;
        QTest::newRow("horizontal") << "fusion" << Horizontal();
        QTest::newRow("windows base") << "windows" << Bar();
    }
    // Each row twice: the first paints the picture, the second takes it from the cache.
    void SameAsBase() {
        QFETCH(QString, base);
        QFETCH(Bar, bar);
        std::unique_ptr<QStyle> plain(QStyleFactory::create(base));
        ProgramStyle program(base);
        const QImage expected = Draw(*plain, bar);
        for (int pass = 0; pass < 2; ++pass)
            QCOMPARE(Draw(program, bar), expected);
    }

    // A scroll bar widget in the program's style looks as it does in Fusion.
    void Widget() {
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("fusion")));
        ProgramStyle program(QStringLiteral("fusion"));
        QImage images[2];
        QStyle* styles[2] = {plain.get(), &program};
        for (int i = 0; i < 2; ++i) {
            QScrollBar bar(Qt::Vertical);
            bar.setStyle(styles[i]);
            bar.setRange(0, 1000);
            bar.setPageStep(40);
            bar.setValue(500);
            bar.resize(16, 600);
            images[i] = QImage(bar.size(), QImage::Format_RGB32);
            bar.render(&images[i]);
        }
        QCOMPARE(images[1], images[0]);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestProgramStyle test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_program_style.moc"
