// Renders the application icon's SVG as the PNG sizes of the hicolor theme:
//   corvel_icon_render <corvel.svg> <hicolor folder> <size>...
// writes <hicolor folder>/<size>x<size>/apps/corvel.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: corvel_icon_render <svg> <hicolor folder> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "corvel_icon_render: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    for (const QString& text : arguments.mid(3)) {
        bool ok = false;
        const int side = text.toInt(&ok);
        if (!ok || side <= 0 || side > 1024)
            return 2;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, side, side));
        }
        const QString folder = arguments.at(2) + QStringLiteral("/%1x%1/apps").arg(side);
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/corvel.png"), "PNG")) {
            std::fprintf(stderr, "corvel_icon_render: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
